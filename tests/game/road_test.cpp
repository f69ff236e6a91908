// The road of one find, as a player walks it, in both categories: level screen, grid, puzzle,
// letters, win, back key, and the grid and level screens that come back.
#include <gtest/gtest.h>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

struct Road {
    Mode mode;
    int levelScreen, grid, puzzle;   // values of `where`
    int secondLevelThreshold;        // the fixture's threshold of level 2
};

class RoadTest : public PlayTest {
protected:
    void EnterCategory(Mode mode) { IsModes(mode) ? menu().EnterChoixModes() : menu().EnterChoixClassiques(); }
    // The level screen's play button of a level, as the player taps it.
    engine::ui::TapResult TapPlay(Mode mode, int levelIndex) {
        return Tap((IsModes(mode) ? game().State(true).playButtons
                                  : game().State(false).playButtons)[static_cast<std::size_t>(levelIndex)]);
    }
};

TEST_F(RoadTest, OneFindFromTheLevelScreenBackToTheGrid) {
    for (const Road& road : {Road{Mode::Classic, 3, 4, 5, 3}, Road{Mode::Modes, 6, 7, 8, 2}}) {
        SCOPED_TRACE(IsModes(road.mode) ? "modes" : "classic");
        Start();
        const bool modes = IsModes(road.mode);
        EnterCategory(road.mode);
        ASSERT_EQ(TapPlay(road.mode, 0), engine::ui::TapResult::Handled);
        EXPECT_EQ(menu().where, road.grid);
        ASSERT_EQ(TapChild(Grid(road.mode), "0"), engine::ui::TapResult::Handled);
        EXPECT_EQ(menu().where, road.puzzle);
        Spell(road.mode, "ACME");
        EXPECT_TRUE((modes ? inGame().objectWinModes : inGame().objectWin)->active);

        Back();
        EXPECT_EQ(menu().where, road.grid);
        EXPECT_FALSE(game().responseToFind);
        const NodeRef& grid = Grid(road.mode);
        ASSERT_EQ(Children(grid), 20);
        engine::ui::Node& found = *grid->find_child("0");
        EXPECT_EQ(found.image_at(2)->sprite, List(road.mode, 0)[0].spriteUnlock);
        EXPECT_TRUE(found.image_at(4)->enabled);
        EXPECT_FALSE(grid->find_child("1")->image_at(4)->enabled);
        EXPECT_EQ(TextOf(modes ? game().State(true).gridCount : game().State(false).gridCount), "1 / 20");
        EXPECT_EQ(TextOf((modes ? game().State(true).progressTexts : game().State(false).progressTexts)[0]), "1 / 20");

        // Reopening the found logo shows it solved.
        TapChild(grid, "0");
        EXPECT_EQ(Children(Pool(road.mode)), 0);
        EXPECT_EQ(TextOf(modes ? game().State(true).answerText : game().State(false).answerText), "ACME");
    }
}

TEST_F(RoadTest, ALevelUnlocksAtTheNextRefreshAfterTheFindThatReachesItsThreshold) {
    for (const Road& road : {Road{Mode::Classic, 3, 4, 5, 3}, Road{Mode::Modes, 6, 7, 8, 2}}) {
        SCOPED_TRACE(IsModes(road.mode) ? "modes" : "classic");
        Start();
        const bool modes = IsModes(road.mode);
        const char* flag = modes ? "isUnlockModesNiv2" : "isUnlockNiv2";
        EnterCategory(road.mode);
        TapPlay(road.mode, 0);
        for (int num = 0; num < road.secondLevelThreshold; ++num) {
            TapChild(Grid(road.mode), std::to_string(num));
            Spell(road.mode, List(road.mode, 0)[static_cast<std::size_t>(num)].name);
            if (num + 1 < road.secondLevelThreshold) Back();
        }
        // The total has reached the threshold, but nothing unlocks at the moment of the find.
        EXPECT_EQ(prefs().get_int(flag), 0);
        EXPECT_FALSE((modes ? game().State(true).playButtons : game().State(false).playButtons)[1]->active);

        Back();   // refreshes the level screen before leaving the puzzle
        EXPECT_EQ(prefs().get_int(flag), 1);
        EXPECT_TRUE((modes ? game().State(true).playButtons : game().State(false).playButtons)[1]->active);
        EXPECT_FALSE((modes ? game().State(true).locks : game().State(false).locks)[1]->active);
        EXPECT_FALSE((modes ? game().State(true).decorations : game().State(false).decorations)[1]->active);
        EXPECT_EQ(TextOf((modes ? game().State(true).progressTexts : game().State(false).progressTexts)[1]), "0 / 20");
        EXPECT_EQ(TextOf(modes ? game().State(true).gridCount : game().State(false).gridCount),
                  std::to_string(road.secondLevelThreshold) + " / 20");

        Back();   // grid -> level screen, with the overall progress rewritten
        EXPECT_EQ(menu().where, road.levelScreen);
        EXPECT_EQ(TextOf(modes ? game().State(true).overallText : game().State(false).overallText),
                  std::to_string(road.secondLevelThreshold) + (modes ? " / 100" : " / 200"));
        ASSERT_EQ(TapPlay(road.mode, 1), engine::ui::TapResult::Handled);
        EXPECT_EQ(menu().where, road.grid);
        EXPECT_EQ(TextOf(modes ? game().State(true).gridLevel : game().State(false).gridLevel), "2");
    }
}

}   // namespace
}   // namespace emblem::testing
