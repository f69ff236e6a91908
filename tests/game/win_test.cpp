// Winning a puzzle (the keys it writes, a second win, a win with no puzzle open) and leaving it.
#include <gtest/gtest.h>

#include <map>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

// Saved preferences that remember every key written.
class RecordingPrefs final : public engine::Prefs {
public:
    // The list is held by reference, so the test can clear and read it after the store itself has
    // been handed to Start.
    explicit RecordingPrefs(std::vector<std::string>& written) : written_(written) {}
    std::int32_t get_int(std::string_view key) const override {
        auto found = values_.find(key);
        // A key that was never written reads as 0, the same as a flag saved as 0.
        return found == values_.end() ? 0 : found->second;
    }
    void set_int(std::string_view key, std::int32_t value) override {
        // Noted on every call, even when the value stays the same, so a repeated write of one key
        // shows up too.
        written_.emplace_back(key);
        values_.insert_or_assign(std::string(key), value);
    }
    // Adds nothing to the list, so a commit on its own does not count as a write.
    engine::Status commit() override { return {}; }

private:
    std::vector<std::string>& written_;
    // The transparent std::less<> lets find take the string_view key without building a
    // std::string first.
    std::map<std::string, std::int32_t, std::less<>> values_;
};

using WinTest = PlayTest;

struct WinKeys {
    Mode mode;
    int levelIndex;
    int num;
    const char* flag;
    const char* counter;
};

// The flag spells the level counting from 1, while the counter key counts from 0: level index 9
// with logo 12 gives isLogoniv10lock12 but LogosCountDeblockOnNiv9. The logo number counts from 0
// in both categories.
const WinKeys kWinKeys[] = {
    {Mode::Classic, 0, 0, "isLogoniv1lock0", "LogosCountDeblockOnNiv0"},
    {Mode::Classic, 9, 12, "isLogoniv10lock12", "LogosCountDeblockOnNiv9"},
    {Mode::Classic, 1, 12, "isLogoniv2lock12", "LogosCountDeblockOnNiv1"},
    {Mode::Modes, 0, 0, "isLogoModesniv1lock0", "LogosCountDeblockOnNivModes0"},
    {Mode::Modes, 2, 4, "isLogoModesniv3lock4", "LogosCountDeblockOnNivModes2"},
};

TEST_F(WinTest, AWinSavesTheFoundFlagAndRaisesTheTotalAndTheLevelCounter) {
    for (const WinKeys& c : kWinKeys) {
        SCOPED_TRACE(c.flag);
        Start();
        const bool modes = IsModes(c.mode);
        const char* totalKey = modes ? "LogosFindCountTotalModes" : "LogosFindCountTotal";
        const char* otherTotal = modes ? "LogosFindCountTotal" : "LogosFindCountTotalModes";
        Unlock(c.mode, c.levelIndex + 1);
        // Both counts start above zero, so the expected 5 and 7 prove an increment; a win that
        // merely wrote 1 would fail. The total exists twice, saved and in memory, and both copies
        // start at 6.
        prefs().set_int(c.counter, 4);
        prefs().set_int(totalKey, 6);
        (modes ? game().State(true).total : game().State(false).total) = 6;
        Sounds();

        Find(c.mode, c.levelIndex, c.num);

        EXPECT_EQ(prefs().get_int(c.flag), 1);
        EXPECT_EQ(prefs().get_int(c.counter), 5);
        EXPECT_EQ(prefs().get_int(totalKey), 7);
        EXPECT_EQ(modes ? game().State(true).total : game().State(false).total, 7);
        // The categories keep separate totals, so a win in one must leave the other's key at 0.
        EXPECT_EQ(prefs().get_int(otherTotal), 0);
        // The in-memory level counters wait for the next level-screen refresh.
        EXPECT_EQ((modes ? game().State(true).found : game().State(false).found)[c.levelIndex], 0);

        const Logos& logo = List(c.mode, c.levelIndex)[static_cast<std::size_t>(c.num)];
        EXPECT_EQ(TextOf(modes ? game().State(true).answerText : game().State(false).answerText), logo.name);
        EXPECT_EQ((modes ? game().State(true).picture : game().State(false).picture)->image_at(0)->sprite,
                  logo.spriteUnlock);
        EXPECT_TRUE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_TRUE((modes ? inGame().objetLoadModes : inGame().objetLoad)->active);
        EXPECT_FALSE((modes ? game().State(true).adButton : game().State(false).adButton)->active);
        EXPECT_EQ(Children(Pool(c.mode)), 0);
        for (const NodeRef& row : Rows(c.mode)) EXPECT_EQ(Children(row), 0);
        const auto sounds = Sounds();
        // This has to stop the test, because back() on an empty vector is undefined. Only the last
        // sound is compared, so sounds played before the win do not matter.
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.back(), "win");
        // The puzzle stays open on its screen.
        EXPECT_EQ(game().responseToFind, logo.name);
        EXPECT_EQ(menu().where, modes ? 8 : 5);
    }
}

TEST_F(WinTest, WithoutTheCounterServiceTheFindCountStaysEmptyAndTheLoaderStops) {
    Find(Mode::Classic, 0, 0);
    // The loader is active right after a win, as the test above checks, so it needs these frames
    // to stop.
    Frames(30);
    EXPECT_EQ(TextOf(inGame().textInfo), "");
    EXPECT_FALSE(inGame().objetLoad->active);
}

TEST_F(WinTest, ASecondWinOfTheSamePuzzleCountsOnce) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        SCOPED_TRACE(IsModes(mode) ? "modes" : "classic");
        Start();
        const bool modes = IsModes(mode);
        // This find is the one win that counts; the two calls after it must leave the saved total,
        // the total in memory and the level counter at 1.
        Find(mode, 0, 1);
        // A late reward, and two wins in one frame.
        inGame().RecompenseADS();
        inGame().Win();
        EXPECT_EQ(prefs().get_int(modes ? "LogosFindCountTotalModes" : "LogosFindCountTotal"), 1);
        EXPECT_EQ(modes ? game().State(true).total : game().State(false).total, 1);
        EXPECT_EQ(prefs().get_int(modes ? "LogosCountDeblockOnNivModes0" : "LogosCountDeblockOnNiv0"), 1);
        // Everything else of a win still happens.
        EXPECT_TRUE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_EQ(Sounds().back(), "win");
    }
}

// Adding 1 to INT32_MAX overflows a signed integer, which is undefined in C++. All three counts
// start at that value and must keep it, while the found flag is still saved, so a full counter
// does not lose the find.
TEST_F(WinTest, TotalsAtTheLargestIntegerStayThereInsteadOfWrapping) {
    prefs().set_int("LogosFindCountTotal", INT32_MAX);
    prefs().set_int("LogosCountDeblockOnNiv0", INT32_MAX);
    game().State(false).total = INT32_MAX;
    Find(Mode::Classic, 0, 0);
    EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 1);
    EXPECT_EQ(prefs().get_int("LogosFindCountTotal"), INT32_MAX);
    EXPECT_EQ(prefs().get_int("LogosCountDeblockOnNiv0"), INT32_MAX);
    EXPECT_EQ(game().State(false).total, INT32_MAX);
}

TEST_F(WinTest, AWinWithNoPuzzleOpenWritesNothing) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        SCOPED_TRACE(IsModes(mode) ? "modes" : "classic");
        std::vector<std::string> written;
        Start(std::make_unique<RecordingPrefs>(written));
        // Special-mode level 1 has nivActu 0 too; only the missing name tells "no puzzle".
        Open(mode, 0, 3);
        // Leaving clears responseToFind, which is what makes the calls below wins without a
        // puzzle.
        inGame().QuitGame();
        TakeLog();
        Sounds();
        // Opening and leaving the puzzle may write keys of their own, so the list is emptied just
        // before the calls under test.
        written.clear();

        inGame().Win();
        inGame().RecompenseADS();
        // The message after << is evaluated only when the check fails, so front() is not reached
        // on an empty list.
        EXPECT_TRUE(written.empty()) << written.front();
        EXPECT_TRUE(Sounds().empty());
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_FALSE((IsModes(mode) ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_EQ(menu().where, IsModes(mode) ? 7 : 4);
    }
}

TEST_F(WinTest, WithoutAnAdProviderTheAdButtonSaysSoAndGivesNoReward) {
    Open(Mode::Classic, 0, 0);
    TakeLog();
    ASSERT_EQ(Tap(game().State(false).adButton), engine::ui::TapResult::Handled);
    const auto log = TakeLog();
    // Exactly one line is expected, and the check stops the test before log[0] could read past an
    // empty log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, engine::LogLevel::Info);
    EXPECT_FALSE(inGame().objectWin->active);
    EXPECT_EQ(prefs().get_int("isLogoniv1lock0"), 0);
}

TEST_F(WinTest, LeavingAPuzzleClearsItAndBringsBackItsGrid) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        SCOPED_TRACE(IsModes(mode) ? "modes" : "classic");
        Start();
        const bool modes = IsModes(mode);
        Open(mode, 0, 1);
        // One placed letter gives the leaving something to clear: without it, reponseEntre and
        // lettreMise would be empty and 0 anyway.
        TapPool(mode, 0);
        (modes ? game().State(true).found : game().State(false).found)[0] = 3;
        Grid(mode)->find_child("5")->name = "stale";   // shows whether the grid was rebuilt

        inGame().QuitGame();

        // Only classic shows a change here, from 1 to 0, since level index 0 already has nivActu 0
        // in the special mode. The opened logo is number 1, so numActu changes in both.
        EXPECT_EQ(game().nivActu, 0);
        EXPECT_EQ(game().numActu, 0);
        EXPECT_FALSE(game().responseToFind);
        EXPECT_FALSE(game().isOnModes);
        EXPECT_EQ(inGame().reponseEntre, "");
        EXPECT_EQ(inGame().lettreMise, 0);
        EXPECT_EQ(menu().where, modes ? 7 : 4);
        EXPECT_NE(Grid(mode)->find_child("5"), nullptr);
        EXPECT_EQ(Children(Grid(mode)), 20);
        // No logo was found in this test, so the 3 can only come from the level counter set in
        // memory above.
        EXPECT_EQ(TextOf(modes ? game().State(true).gridCount : game().State(false).gridCount), "3 / 20");
    }
}

TEST_F(WinTest, LeavingWithNoPuzzleOpenKeepsTheHeaderAndWarns) {
    game().EnterChoixLogoClass(0);
    const std::string header = TextOf(game().State(false).gridCount);
    TakeLog();
    inGame().QuitGame();   // classic level number 0: an empty grid, and the grid screen again
    EXPECT_EQ(Children(game().State(false).grid), 0);
    EXPECT_EQ(TextOf(game().State(false).gridCount), header);
    EXPECT_EQ(menu().where, 4);
    const auto log = TakeLog();
    EXPECT_EQ(CountLines(log, engine::LogLevel::Info, "0"), 1);
    EXPECT_EQ(log.back().level, engine::LogLevel::Warning);
}

}   // namespace
}   // namespace emblem::testing
