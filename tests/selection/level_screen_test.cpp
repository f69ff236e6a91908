// The level screens: counters loaded from the saved progress, unlocking at the thresholds, the
// texts of open and locked levels, their log lines and the overall progress texts.
#include <gtest/gtest.h>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

using engine::ui::NodeRef;

// Every list of one category's level screen.
struct Screen {
    Mode mode;
    // This and the other lists are pointers into the game's own state, not copies, so a check made
    // after a refresh sees what the refresh wrote.
    std::vector<NodeRef>* texts;
    std::vector<NodeRef>* sliders;
    std::vector<NodeRef>* play;
    std::vector<NodeRef>* padlocks;
    std::vector<NodeRef>* veils;
    std::vector<NodeRef>* blocks;
    std::vector<engine::ui::Color>* colours;
    std::vector<std::int32_t>* counters;
    // The saved total under this key is what gets compared with the thresholds.
    const char* totalKey;
    // Followed by the level index from 0, whereas unlockKey is followed by the level number from
    // 1: index 2 has its counter in LogosCountDeblockOnNiv2 and its flag in isUnlockNiv3.
    const char* counterKey;
    const char* unlockKey;
    int thresholdStep;   // the fixture's threshold of level index i is thresholdStep * i
};

class LevelScreenTest : public PlayTest {
protected:
    // Classic comes first and the special modes second; the threshold test picks its screen by
    // that position.
    std::vector<Screen> Screens() {
        GameManager& g = game();
        return {
            {Mode::Classic, &g.State(false).progressTexts, &g.State(false).progressSliders, &g.State(false).playButtons,
             &g.State(false).locks, &g.State(false).decorations, &g.State(false).blocks, &g.State(false).colours,
             &g.State(false).found, "LogosFindCountTotal", "LogosCountDeblockOnNiv", "isUnlockNiv", 3},
            {Mode::Modes, &g.State(true).progressTexts, &g.State(true).progressSliders, &g.State(true).playButtons,
             &g.State(true).locks, &g.State(true).decorations, &g.State(true).blocks, &g.State(true).colours,
             &g.State(true).found, "LogosFindCountTotalModes", "LogosCountDeblockOnNivModes", "isUnlockModesNiv", 2}};
    }
    void Refresh(Mode mode) { IsModes(mode) ? game().RefreshUIChoixNivModes() : game().RefreshUIChoixNivClass(); }
    // Builds the expected text from the strings the reader holds at the time of the call, so after
    // a language change it gives the new language. The singular is the exception, fixed in French.
    std::string Locked(int missing) {
        if (missing == 1) return "Trouvez 1 logo de plus";   // the game's French, in the singular
        return scene().xmlReader.trouvez + std::to_string(missing) + scene().xmlReader.countNiv;
    }
    static std::size_t At(int i) { return static_cast<std::size_t>(i); }

    void ExpectOpen(const Screen& s, int i, int found) {
        EXPECT_EQ(TextOf((*s.texts)[At(i)]), std::to_string(found) + " / 20");
        EXPECT_TRUE((*s.sliders)[At(i)]->active);
        // The slider holds the raw count, not a fraction: 7 found logos give "7 / 20" and 7.0.
        EXPECT_EQ((*s.sliders)[At(i)]->slider->value, static_cast<float>(found));
        if (i == 0) return;   // level 1's look belongs to the scene
        EXPECT_TRUE((*s.play)[At(i)]->active);
        EXPECT_FALSE((*s.padlocks)[At(i)]->active);
        EXPECT_FALSE((*s.veils)[At(i)]->active);
        EXPECT_EQ((*s.blocks)[At(i)]->image_at(0)->color, (*s.colours)[At(i)]);
    }
    // `missing` is the threshold minus the saved total, the number the player reads. The slider
    // and the veil are not checked for a locked level.
    void ExpectLocked(const Screen& s, int i, int missing) {
        EXPECT_EQ(TextOf((*s.texts)[At(i)]), Locked(missing));
        EXPECT_FALSE((*s.play)[At(i)]->active);
        EXPECT_TRUE((*s.padlocks)[At(i)]->active);
    }
};

TEST_F(LevelScreenTest, AFirstStartShowsLevelOneOpenAndEveryOtherLevelLocked) {
    for (const Screen& s : Screens()) {
        SCOPED_TRACE(IsModes(s.mode) ? "modes" : "classic");
        ExpectOpen(s, 0, 0);
        for (int i = 1; i < static_cast<int>(s.texts->size()); ++i) {
            // Nothing is found yet, so the whole threshold is missing: level index 3 asks for 9
            // logos in classic and 6 in the special modes.
            ExpectLocked(s, i, s.thresholdStep * i);
            // Refreshing a locked level must not write its flag.
            EXPECT_EQ(prefs().get_int(s.unlockKey + std::to_string(i + 1)), 0);
        }
    }
}

TEST_F(LevelScreenTest, ALevelUnlocksWhenTheSavedTotalReachesItsThreshold) {
    struct Case {
        int levelIndex;
        int totalOffset;   // saved total minus the level's threshold
        bool open;
    };
    for (std::size_t screen = 0; screen < 2; ++screen) {
        // With classic thresholds, index 2 needs 6: a total of 5 leaves one missing and shows the
        // singular text, and exactly 6 is enough. Index 1 needs 3 and gets 8. The special modes
        // use 4 and 2 instead.
        for (const Case& c : {Case{2, -1, false}, Case{2, 0, true}, Case{1, 5, true}}) {
            // A start of its own for each case, since a saved unlock flag keeps a level open
            // whatever the total is.
            Start();
            // Taken after Start(), so that the pointers belong to the game now running.
            const Screen s = Screens()[screen];
            SCOPED_TRACE(std::string(IsModes(s.mode) ? "modes " : "classic ") + std::to_string(c.levelIndex) + " " +
                         std::to_string(c.totalOffset));
            const int threshold = s.thresholdStep * c.levelIndex;
            prefs().set_int(s.totalKey, threshold + c.totalOffset);
            prefs().set_int(s.counterKey + std::to_string(c.levelIndex), 2);
            // The in-memory total is not what decides.
            (IsModes(s.mode) ? game().State(true).total : game().State(false).total) = 0;
            Refresh(s.mode);
            const std::string flag = s.unlockKey + std::to_string(c.levelIndex + 1);
            EXPECT_EQ(prefs().get_int(flag), c.open ? 1 : 0);
            if (c.open) ExpectOpen(s, c.levelIndex, 2);
            else ExpectLocked(s, c.levelIndex, -c.totalOffset);
        }
    }
}

TEST_F(LevelScreenTest, AThresholdOfZeroOrLessUnlocksAtOnce) {
    // Index 4 is level 5 and index 1 is level 2, hence the flags below. The saved total is 0,
    // which already reaches 0 and -3.
    game().State(false).thresholds[4] = 0;
    game().State(true).thresholds[1] = -3;
    game().RefreshUIChoixNivClass();
    game().RefreshUIChoixNivModes();
    EXPECT_EQ(prefs().get_int("isUnlockNiv5"), 1);
    EXPECT_EQ(prefs().get_int("isUnlockModesNiv2"), 1);
}

TEST_F(LevelScreenTest, AnUnlockFlagStaysOpenEvenBelowTheThreshold) {
    for (const Screen& s : Screens()) {
        // Flag "4" and counter "3" name the same level, index 3. The saved total stays 0, below
        // its threshold of 9 or 6, so the flag alone keeps it open.
        prefs().set_int(s.unlockKey + std::string("4"), 1);
        prefs().set_int(s.counterKey + std::string("3"), 7);
        Refresh(s.mode);
        ExpectOpen(s, 3, 7);
        // The refresh also copies the saved counter into the game's own list.
        EXPECT_EQ((*s.counters)[3], 7);
        EXPECT_EQ(prefs().get_int(s.unlockKey + std::string("4")), 1);
    }
}

TEST_F(LevelScreenTest, EachLockedLevelLogsOneLinePerRefresh) {
    prefs().set_int("LogosFindCountTotal", 3);        // classic level 2 open, 3 to 10 locked
    prefs().set_int("LogosFindCountTotalModes", 2);   // special-mode level 2 open, 3 to 5 locked
    // Empties the log, so the counts below cover the refresh alone.
    TakeLog();

    game().RefreshUIChoixNivClass();
    std::vector<engine::LogLine> log = TakeLog();
    ASSERT_EQ(log.size(), 8u);
    for (int i = 2; i < 10; ++i) {
        // The threshold is 3 * i and 3 logos are found: index 2 lacks 3 and index 9 lacks 24. No
        // level lacks exactly one, so the singular does not occur.
        EXPECT_EQ(CountLines(log, engine::LogLevel::Info, "TRAD : " + Locked(3 * i - 3)), 1) << "level " << i + 1;
    }

    game().RefreshUIChoixNivModes();
    log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    for (int i = 2; i < 5; ++i) {
        // The special modes log a warning with the level index instead of the text, in level
        // order: the first line, at i - 2 = 0, is index 2.
        EXPECT_EQ(log[static_cast<std::size_t>(i - 2)].level, engine::LogLevel::Warning);
        EXPECT_EQ(log[static_cast<std::size_t>(i - 2)].text, "ShowTextLogoToFindToDeblock i = " + std::to_string(i));
    }
}

TEST_F(LevelScreenTest, ALanguageChangeRewritesTheLockedTextsAroundTheSameNumber) {
    const std::string before = TextOf(game().State(false).progressTexts[2]);
    const std::string open = TextOf(game().State(false).progressTexts[0]);
    // No refresh follows: the language change itself must rewrite the texts.
    scene().xmlReader.ValueChangeCheck(1);
    // Index 2 needs 6 and nothing is found, so the number stays 6 while the words around it
    // change. An open level's text has no words to translate.
    EXPECT_EQ(TextOf(game().State(false).progressTexts[2]), Locked(6));
    EXPECT_NE(TextOf(game().State(false).progressTexts[2]), before);
    EXPECT_EQ(TextOf(game().State(false).progressTexts[0]), open);
}

TEST_F(LevelScreenTest, TheOverallProgressAddsUpTheCountersOfTheLastRefresh) {
    const int counts[] = {20, 10, 7};
    for (int i = 0; i < 3; ++i) prefs().set_int("LogosCountDeblockOnNiv" + std::to_string(i), counts[i]);
    prefs().set_int("LogosCountDeblockOnNivModes4", 9);
    game().RefreshLogoDeblockClass();
    EXPECT_EQ(TextOf(game().State(false).overallText), "0 / 200") << "the counters are not reloaded here";

    // The level refreshes load the saved counters into memory, and the overall refreshes then add
    // those up, so this order matters: 20 + 10 + 7 = 37 of ten levels with 20 logos, and 9 of five
    // such levels.
    game().RefreshUIChoixNivClass();
    game().RefreshUIChoixNivModes();
    game().RefreshLogoDeblockClass();
    game().RefreshLogoDeblockModes();
    EXPECT_EQ(TextOf(game().State(false).overallText), "37 / 200");
    EXPECT_EQ(TextOf(game().State(true).overallText), "9 / 100");
}

TEST_F(LevelScreenTest, ShortSceneListsAreSkippedWithAWarning) {
    // Five thresholds cover indexes 0 to 4 and three buttons cover 0 to 2. The total of 100 is
    // above the fixture's highest threshold, so a level left locked can only be one without a
    // threshold.
    game().State(false).thresholds.resize(5);
    game().State(false).playButtons.resize(3);
    prefs().set_int("LogosFindCountTotal", 100);
    TakeLog();
    game().RefreshUIChoixNivClass();
    // Level 5 has a threshold of 12 but no play button, and unlocks all the same. Levels 4 and 5
    // add no log line for the missing button.
    EXPECT_EQ(prefs().get_int("isUnlockNiv5"), 1);
    EXPECT_EQ(prefs().get_int("isUnlockNiv6"), 0);
    EXPECT_EQ(TakeLog().size(), 5u);   // levels 6 to 10 have no threshold
}

}   // namespace
}   // namespace emblem::testing
