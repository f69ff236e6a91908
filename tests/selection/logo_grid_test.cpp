// The logo grid of a level: opening, refusing a locked level, the buttons and their taps, the
// header, and the rebuild after a puzzle.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

// Opens logo grids through the game in both categories and checks what the player sees and what
// state is left: buttons, header texts, the menu's position, animator triggers and log lines. A
// level is unlocked and entered, its grid is built, a tap opens a logo, and the grid is rebuilt
// after the puzzle. Tests that compare triggers or log lines empty them first, so that what they
// read comes from the step under test. The menu's position is 4 on the classic grid and 7 on the
// special one, then 5 and 8 once a logo is open.
class LogoGridTest : public PlayTest {
protected:
    // The value is the level index from 0 in both categories, unlike the number that Unlock takes.
    void Enter(Mode mode, int value) {
        IsModes(mode) ? game().EnterChoixLogoModes(value) : game().EnterChoixLogoClass(value);
    }
    const NodeRef& Header(Mode mode) {
        return IsModes(mode) ? game().State(true).gridCount : game().State(false).gridCount;
    }
    const NodeRef& LevelText(Mode mode) {
        return IsModes(mode) ? game().State(true).gridLevel : game().State(false).gridLevel;
    }
    static std::size_t At(int i) { return static_cast<std::size_t>(i); }
};

TEST_F(LogoGridTest, OpeningALevelBuildsOneButtonPerLogoWithItsFoundState) {
    struct Case {
        Mode mode;
        int levelIndex;
        const char* flagPrefix;
        const char* counterKey;
    };
    // The flag prefix carries the level number from 1 and the counter key the index from 0: index
    // 9 goes with isLogoniv10lock and LogosCountDeblockOnNiv9. The logo's own number is appended
    // to the prefix.
    const Case cases[] = {
        {Mode::Classic, 0, "isLogoniv1lock", "LogosCountDeblockOnNiv0"},
        {Mode::Classic, 9, "isLogoniv10lock", "LogosCountDeblockOnNiv9"},
        {Mode::Modes, 0, "isLogoModesniv1lock", "LogosCountDeblockOnNivModes0"},
        {Mode::Modes, 2, "isLogoModesniv3lock", "LogosCountDeblockOnNivModes2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flagPrefix);
        Start();
        Unlock(c.mode, c.levelIndex + 1);
        prefs().set_int(c.flagPrefix + std::string("1"), 1);
        prefs().set_int(c.flagPrefix + std::string("13"), 1);
        // The header shows the in-memory counter, not a count of the flags.
        prefs().set_int(c.counterKey, 5);
        // Loads the saved 5 into memory, where the header must find it, so it has to run before
        // Enter. With two flags set, a header that counted flags would show 2.
        IsModes(c.mode) ? game().RefreshUIChoixNivModes() : game().RefreshUIChoixNivClass();
        TakeTriggers();

        Enter(c.mode, c.levelIndex);

        const auto& list = List(c.mode, c.levelIndex);
        const NodeRef& grid = Grid(c.mode);
        ASSERT_EQ(Children(grid), 20);
        for (int num = 0; num < 20; ++num) {
            engine::ui::Node& button = *grid->children()[static_cast<std::size_t>(num)];
            const bool found = num == 1 || num == 13;
            // The name is more than a label: a tap reads the logo number from it.
            EXPECT_EQ(button.name, std::to_string(num));
            EXPECT_EQ(button.image_at(2)->sprite, found ? list[At(num)].spriteUnlock : list[At(num)].spriteLock) << num;
            EXPECT_EQ(button.image_at(4)->enabled, found) << num;
            // Exactly one handler, so one tap opens the logo once.
            EXPECT_EQ(button.button->on_click.size(), 1u);
        }
        EXPECT_EQ(game().logoCount, 20);
        EXPECT_EQ(TextOf(Header(c.mode)), "5 / 20");
        EXPECT_EQ(TextOf(LevelText(c.mode)), std::to_string(c.levelIndex + 1));
        EXPECT_EQ(menu().where, IsModes(c.mode) ? 7 : 4);
        // The order is compared too: the level screen's animator is triggered before the grid's.
        EXPECT_EQ(TakeTriggers(),
                  (std::vector<std::string>{IsModes(c.mode) ? "MenuManager.animatorChoixModes QCCG"
                                                            : "MenuManager.animatorChoixClassique QCCG",
                                            IsModes(c.mode) ? "MenuManager.animatorChoixLogoModes ECLD"
                                                            : "MenuManager.animatorChoixLogoClass ECLD"}));
    }
}

TEST_F(LogoGridTest, TappingAButtonOpensTheLogoItsNameGives) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        Unlock(mode, 3);
        Enter(mode, 2);
        ASSERT_EQ(TapChild(Grid(mode), "4"), engine::ui::TapResult::Handled);
        EXPECT_EQ(game().numActu, 4);
        // Both values mean the third level: classic keeps the level number, 3, and the special
        // modes keep the index, 2.
        EXPECT_EQ(game().nivActu, IsModes(mode) ? 2 : 3);
        EXPECT_EQ(game().responseToFind, List(mode, 2)[4].name);
        EXPECT_EQ(menu().where, IsModes(mode) ? 8 : 5);
    }
}

TEST_F(LogoGridTest, ALockedLevelIsRefusedAndEverythingStaysAsItWas) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        SCOPED_TRACE(IsModes(mode) ? "modes" : "classic");
        // The first level opens without an Unlock call and gives the grid that the refusal must
        // leave alone.
        Enter(mode, 0);
        TakeTriggers();
        TakeLog();
        Enter(mode, 1);
        // The refused call leaves logoCount at 0, although the twenty buttons of the open level
        // stay.
        EXPECT_EQ(game().logoCount, 0);
        EXPECT_EQ(Children(Grid(mode)), 20);
        EXPECT_EQ(TextOf(LevelText(mode)), "1");
        EXPECT_EQ(menu().where, IsModes(mode) ? 7 : 4);
        EXPECT_TRUE(TakeTriggers().empty());
        const auto log = TakeLog();
        // The two categories differ here: a locked special level logs one line, a locked classic
        // level none.
        if (IsModes(mode)) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].level, engine::LogLevel::Info);
            EXPECT_EQ(log[0].text, "RETURN");
        } else {
            EXPECT_TRUE(log.empty());
        }
    }
}

TEST_F(LogoGridTest, LevelIndexesOutsideTheCategoryChangeNothing) {
    // This open grid is the state that the refusals below are measured against, those of the
    // special modes included.
    Enter(Mode::Classic, 0);
    TakeLog();
    struct Case {
        Mode mode;
        int value;
        std::size_t lines;
    };
    // Past the last level the missing unlock flag refuses the level; below 0 a warning does.
    for (const Case& c :
         {Case{Mode::Classic, 10, 0}, Case{Mode::Classic, -1, 1}, Case{Mode::Modes, 5, 1}, Case{Mode::Modes, -1, 1}}) {
        SCOPED_TRACE(c.value);
        Enter(c.mode, c.value);
        EXPECT_EQ(Children(Grid(Mode::Classic)), 20);
        EXPECT_EQ(menu().where, 4);
        // Classic 10 is refused as a locked level, silently; special 5 is refused the same way but
        // with its log line. The two negative indexes log one line each.
        EXPECT_EQ(TakeLog().size(), c.lines);
    }
    // The largest index, even with an unlock flag under its key, names no level (and must not
    // overflow on its way to a level number: the sanitizer build stops there).
    prefs().set_int("isUnlockNiv2147483648", 1);
    prefs().set_int("isUnlockModesNiv2147483648", 1);
    // INT32_MAX is 2147483647, so its level number is 2147483648, the one in the flags just set.
    // The lock check therefore lets it through, and the refusal must come from the range of the
    // levels.
    game().EnterChoixLogoClass(INT32_MAX);
    EXPECT_EQ(Children(Grid(Mode::Classic)), 20);
    EXPECT_EQ(TakeLog().size(), 1u);
    // The rebuild differs from the opening: for an index without a level it still moves the menu
    // to the special grid, which stays empty.
    game().QuitGameRefreshLogoModes(INT32_MAX);
    EXPECT_EQ(Children(Grid(Mode::Modes)), 0);
    EXPECT_EQ(menu().where, 7);
    TakeLog();
    // Each header refresh logs one line for its bad index, and the classic header keeps the level
    // opened first.
    game().RefreshTextChoixLogoClass(10);
    game().RefreshTextChoixLogoModes(-1);
    EXPECT_EQ(TextOf(game().State(false).gridLevel), "1");
    EXPECT_EQ(TakeLog().size(), 2u);
}

TEST_F(LogoGridTest, TheRebuildAfterAPuzzleTakesTheLevelAsThePuzzleHoldsIt) {
    struct Case {
        Mode mode;
        // Classic 2 and special 1 are thus the same second level. Classic 0 and special -1 both
        // come out as index -1, which names no level.
        int value;     // nivActu: the classic level number, the special-mode level index
        int buttons;   // -1: refused, the grid stays as it was
    };
    // Level 2 of each category is unlocked, level 3 is not.
    const Case cases[] = {
        {Mode::Classic, 1, 20}, {Mode::Classic, 2, 20},
        {Mode::Classic, 3, -1}, {Mode::Classic, 0, 0},   // no classic puzzle open: an empty grid all the same
        {Mode::Modes, 0, 20},   {Mode::Modes, 1, 20},
        {Mode::Modes, 2, -1},   {Mode::Modes, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(IsModes(c.mode) ? "modes " : "classic ") + std::to_string(c.value));
        Start();
        Unlock(c.mode, 2);
        Enter(c.mode, 0);
        // A marker that no opening here would leave, since Enter gives 20 or 0: finding 11
        // afterwards shows that the rebuild does not touch the count.
        game().logoCount = 11;
        TakeTriggers();
        TakeLog();
        IsModes(c.mode) ? game().QuitGameRefreshLogoModes(c.value) : game().QuitGameRefreshLogo(c.value);

        const auto log = TakeLog();
        ASSERT_FALSE(log.empty());
        // The value is logged before the lock is checked, so the line is there for a refused level
        // too.
        EXPECT_EQ(log[0].text, std::to_string(c.value));
        EXPECT_EQ(game().logoCount, 11);
        // A refusal keeps the twenty buttons of the level entered above; a value that names no
        // level empties the grid instead.
        EXPECT_EQ(Children(Grid(c.mode)), c.buttons < 0 ? 20 : c.buttons);
        // A refused rebuild starts no animation, so there is no first trigger to compare below.
        if (c.buttons < 0) {
            EXPECT_TRUE(TakeTriggers().empty());
            continue;
        }
        EXPECT_EQ(menu().where, IsModes(c.mode) ? 7 : 4);
        const char* game_animator =
            IsModes(c.mode) ? "MenuManager.animatorGameModes QG" : "MenuManager.animatorGame QG";
        // The puzzle's animator must come first; the triggers after it are not checked here.
        EXPECT_EQ(TakeTriggers().front(), game_animator);
    }
}

}   // namespace
}   // namespace emblem::testing
