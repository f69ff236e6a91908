// Stepping between the logos of a level with the arrows, and the screenshot control.
#include <gtest/gtest.h>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

class SteppingTest : public PlayTest {
protected:
    // Classic steps through level 1; the special mode through level 3, held by ArchiveManager.
    static int LevelIndex(Mode mode) { return IsModes(mode) ? 2 : 0; }
    void Step(Mode mode, bool right) {
        if (IsModes(mode)) right ? game().RightModes() : game().LeftModes();
        else right ? game().Right() : game().Left();
    }
    const NodeRef& LeftArrow(Mode mode) { return IsModes(mode) ? game().State(true).left : game().State(false).left; }
    const NodeRef& RightArrow(Mode mode) {
        return IsModes(mode) ? game().State(true).right : game().State(false).right;
    }
};

TEST_F(SteppingTest, TheArrowsFollowThePositionInTheLevel) {
    struct Case {
        int from;
        bool right;
        int to;
        bool left, rightShown;
    };
    const Case cases[] = {
        {0, true, 1, true, true},   // the left arrow hidden at the first logo comes back
        {17, true, 18, true, true},  {18, true, 19, true, false},   // the last logo: no right arrow
        {19, true, 19, true, false},                                // nothing further
        {2, false, 1, true, true},   {1, false, 0, false, true},    // the first logo: no left arrow
        {0, false, 0, false, true},
    };
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        Unlock(mode, 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(IsModes(mode) ? "modes " : "classic ") + std::to_string(c.from) +
                         (c.right ? " right" : " left"));
            Open(mode, LevelIndex(mode), c.from);
            TakeTriggers();
            Step(mode, c.right);
            EXPECT_EQ(game().numActu, c.to);
            EXPECT_EQ(LeftArrow(mode)->active, c.left);
            EXPECT_EQ(RightArrow(mode)->active, c.rightShown);
            EXPECT_EQ(game().responseToFind, List(mode, LevelIndex(mode))[static_cast<std::size_t>(c.to)].name);
            EXPECT_EQ(game().nivActu, IsModes(mode) ? 2 : 1);
            EXPECT_EQ(menu().where, IsModes(mode) ? 8 : 5);
            EXPECT_TRUE(TakeTriggers().empty()) << "stepping changes no screen";
        }
    }
}

TEST_F(SteppingTest, TheArrowsOnlyChangeOnTheSideBeingMovedTowards) {
    Open(Mode::Classic, 0, 18);
    game().State(false).left->active = false;
    game().Right();   // to the last logo: the left arrow is left as it was
    EXPECT_FALSE(game().State(false).left->active);

    Open(Mode::Classic, 0, 1);
    game().State(false).right->active = false;
    game().Left();   // to the first logo: the right arrow is left as it was
    EXPECT_FALSE(game().State(false).right->active);
}

TEST_F(SteppingTest, SteppingAwayAndBackStartsTheLogoAfresh) {
    Open(Mode::Classic, 0, 1);   // BRAVO
    TapPool(Mode::Classic, 0);
    TapPool(Mode::Classic, 1);
    game().Right();
    EXPECT_EQ(inGame().lettreMise, 0);
    EXPECT_EQ(inGame().reponseEntre, "");
    game().Left();
    EXPECT_EQ(Slots(), "||||");
    EXPECT_EQ(Children(Pool(Mode::Classic)), 14);
    for (int i = 0; i < 14; ++i) EXPECT_TRUE(Usable(Mode::Classic, i)) << i;
    Spell(Mode::Classic, "BRAVO");
    EXPECT_TRUE(inGame().objectWin->active);
}

TEST_F(SteppingTest, SteppingFromAFoundLogoToAnUnfoundOneShowsThePuzzleAgain) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        SCOPED_TRACE(IsModes(mode) ? "modes" : "classic");
        const bool modes = IsModes(mode);
        Unlock(mode, 3);
        Find(mode, LevelIndex(mode), 14);   // then 15, a three-letter name
        ASSERT_TRUE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        Step(mode, true);
        EXPECT_FALSE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_TRUE((modes ? game().State(true).adButton : game().State(false).adButton)->active);
        EXPECT_EQ(TextOf(modes ? game().State(true).answerText : game().State(false).answerText), "");
        EXPECT_EQ(Children(Pool(mode)), 7);
        EXPECT_EQ(Children(Rows(mode)[0]), 3);

        Step(mode, false);   // and back to the found one
        EXPECT_TRUE((modes ? inGame().objectWinModes : inGame().objectWin)->active);
        EXPECT_EQ(Children(Pool(mode)), 0);
    }
}

TEST_F(SteppingTest, SteppingWithNoLevelOpenDoesNothing) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        game().nivActu = IsModes(mode) ? 5 : 0;   // names no list of the category
        game().numActu = 3;
        Step(mode, true);
        Step(mode, false);
        EXPECT_FALSE(game().responseToFind);
        EXPECT_EQ(Children(Pool(mode)), 0);
    }
}

TEST_F(SteppingTest, TheScreenshotHidesItsButtonAndAsksForScreenPng) {
    game().screenShot();
    EXPECT_FALSE(game().buttonScreenshot->active);
    EXPECT_EQ(engine().device().take_capture_request(), "Screen.png");
}

}   // namespace
}   // namespace emblem::testing
