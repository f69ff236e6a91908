// Screen navigation: every move and its two triggers, the panels, the back key in every screen
// state, and the welcome panel across launches.
#include <gtest/gtest.h>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

using MenuTest = PlayTest;
using Lines = std::vector<std::string>;

TEST_F(MenuTest, EachScreenMoveSetsTheStateAndFiresTheLeavingThenTheArrivingTrigger) {
    struct Move {
        void (MenuManager::*operation)();
        int where;
        const char* first;
        const char* second;
    };
    // The order of the two triggers depends on the move. QuitChoixClassiques fires animatorMenu,
    // the screen being entered, before animatorChoixClassique, while QuitGameClass fires
    // animatorGame, the screen being left, first.
    const Move moves[] = {
        {&MenuManager::EnterChoixClassiques, 3, "animatorMenu QM", "animatorChoixClassique ECCD"},
        {&MenuManager::QuitChoixClassiques, 0, "animatorMenu EM", "animatorChoixClassique QCCD"},
        {&MenuManager::EnterChoixLogo, 4, "animatorChoixClassique QCCG", "animatorChoixLogoClass ECLD"},
        {&MenuManager::QuitChoixLogo, 3, "animatorChoixClassique ECCG", "animatorChoixLogoClass QCLD"},
        {&MenuManager::EnterGameClass, 5, "animatorChoixLogoClass QCLG", "animatorGame EG"},
        {&MenuManager::QuitGameClass, 4, "animatorGame QG", "animatorChoixLogoClass ECLG"},
        {&MenuManager::EnterChoixModes, 6, "animatorMenu QM", "animatorChoixModes ECCD"},
        {&MenuManager::QuitChoixModes, 0, "animatorMenu EM", "animatorChoixModes QCCD"},
        {&MenuManager::EnterChoixLogoModes, 7, "animatorChoixModes QCCG", "animatorChoixLogoModes ECLD"},
        {&MenuManager::QuitChoixLogoModes, 6, "animatorChoixModes ECCG", "animatorChoixLogoModes QCLD"},
        {&MenuManager::EnterGameModes, 8, "animatorChoixLogoModes QCLG", "animatorGameModes EG"},
        {&MenuManager::QuitGameModes, 7, "animatorGameModes QG", "animatorChoixLogoModes ECLG"},
    };
    // Drops what the start of the game fired, so that each comparison sees the triggers of one
    // move only.
    TakeTriggers();
    for (const Move& move : moves) {
        SCOPED_TRACE(move.second);
        menu().where = 42;   // a move does not look at the state it leaves
        (menu().*move.operation)();
        EXPECT_EQ(menu().where, move.where);
        // Whole lists are compared, so an extra trigger, a missing one or a swapped pair fails.
        EXPECT_EQ(TakeTriggers(),
                  (Lines{std::string("MenuManager.") + move.first, std::string("MenuManager.") + move.second}));
    }
}

TEST_F(MenuTest, PanelsOpenAndCloseOverTheScreens) {
    struct PanelMove {
        void (MenuManager::*operation)();
        int where;
        // A pointer to member lets each row name the panel that its move shows or hides.
        NodeRef MenuManager::*panel;
        bool shown;
    };
    // The rows run in sequence on one menu and each continues from the last, so their order
    // matters: where goes 1, 2, 1, 9, 1, 0.
    const PanelMove moves[] = {
        {&MenuManager::EnterParametre, 1, &MenuManager::panelParametre, true},
        {&MenuManager::EnterLangues, 2, &MenuManager::panelLangues, true},
        {&MenuManager::QuitLangues, 1, &MenuManager::panelLangues, false},
        {&MenuManager::EnterCredits, 9, &MenuManager::panelCredits, true},
        {&MenuManager::QuitCredits, 1, &MenuManager::panelCredits, false},
        {&MenuManager::QuitParametre, 0, &MenuManager::panelParametre, false},
    };
    TakeTriggers();
    for (const PanelMove& move : moves) {
        (menu().*move.operation)();
        EXPECT_EQ(menu().where, move.where);
        EXPECT_EQ((menu().*move.panel)->active, move.shown);
        // The settings panel stays beneath the languages and credits panels.
        if (move.where == 2 || move.where == 9) {
            EXPECT_TRUE(menu().panelParametre->active);
        }
    }
    // Panels are only switched active or inactive, so the whole sequence fires no trigger.
    EXPECT_TRUE(TakeTriggers().empty());

    // Any state other than 0 would do: closing the welcome panel and opening a link must both
    // leave it as it is.
    menu().where = 3;
    menu().ContinueWelcome();
    EXPECT_FALSE(menu().panelWelcome->active);
    // The space in the address must reach the device unchanged, neither escaped nor cut off.
    menu().OpenUrlButton("https://example.org/a b");
    EXPECT_EQ(menu().where, 3);
    EXPECT_EQ(engine().device().take_opened_urls(), (Lines{"https://example.org/a b"}));
    EXPECT_TRUE(TakeTriggers().empty());
}

class BackKeyTest : public MenuTest {
protected:
    // Puts the game in screen state `where` the way a player gets there.
    void Reach(int where) {
        switch (where) {
        case 1: menu().EnterParametre(); break;
        // The languages and credits panels lie over the settings panel, so both are reached
        // through it. Jumping straight to 2 would leave panelParametre inactive beneath.
        case 2:
            menu().EnterParametre();
            menu().EnterLangues();
            break;
        case 9:
            menu().EnterParametre();
            menu().EnterCredits();
            break;
        case 3: menu().EnterChoixClassiques(); break;
        case 4:
            menu().EnterChoixClassiques();
            // Goes through game() rather than menu(), so that a real level is chosen and its grid
            // is there when the back key leaves it.
            game().EnterChoixLogoClass(0);
            break;
        case 5:
            menu().EnterChoixClassiques();
            Open(Mode::Classic, 0, 0);
            break;
        case 6: menu().EnterChoixModes(); break;
        case 7:
            menu().EnterChoixModes();
            game().EnterChoixLogoModes(0);
            break;
        case 8:
            menu().EnterChoixModes();
            Open(Mode::Modes, 0, 0);
            break;
        // Takes 0, where the game starts, and values such as 10 and -1 that stand for no screen,
        // on which the back key must do nothing.
        default: menu().where = where; break;
        }
        // A failure here returns from Reach only; the calling test is marked as failed but goes
        // on.
        ASSERT_EQ(menu().where, where);
    }
};

TEST_F(BackKeyTest, TheBackKeyStepsBackOneLevelFromEveryState) {
    struct Case {
        int from, to;
        Lines triggers;
    };
    // An empty list is also a check: moves between panels, and states without a screen, must fire
    // nothing.
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {}},
        {2, 1, {}},
        {9, 1, {}},
        {3, 0, {"MenuManager.animatorMenu EM", "MenuManager.animatorChoixClassique QCCD"}},
        {4, 3, {"MenuManager.animatorChoixClassique ECCG", "MenuManager.animatorChoixLogoClass QCLD"}},
        // Leaving a puzzle moves back to the grid twice in one call: once from the rebuild, once
        // from the leaving itself.
        {5,
         4,
         {"MenuManager.animatorGame QG", "MenuManager.animatorChoixLogoClass ECLG", "MenuManager.animatorGame QG",
          "MenuManager.animatorChoixLogoClass ECLG"}},
        {6, 0, {"MenuManager.animatorMenu EM", "MenuManager.animatorChoixModes QCCD"}},
        {7, 6, {"MenuManager.animatorChoixModes ECCG", "MenuManager.animatorChoixLogoModes QCLD"}},
        {8,
         7,
         {"MenuManager.animatorGameModes QG", "MenuManager.animatorChoixLogoModes ECLG",
          "MenuManager.animatorGameModes QG", "MenuManager.animatorChoixLogoModes ECLG"}},
        {10, 10, {}},
        {-1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // A new game for each case keeps panels and triggers of the previous state out of the next
        // one.
        Start();
        Reach(c.from);
        // Whether the panel is open depends on the start, so its state is noted before the key
        // press and compared afterwards.
        const bool welcome = menu().panelWelcome->active;
        TakeTriggers();
        Back();
        EXPECT_EQ(menu().where, c.to);
        EXPECT_EQ(TakeTriggers(), c.triggers);
        EXPECT_EQ(menu().panelWelcome->active, welcome) << "the back key never closes the welcome panel";
    }
}

TEST_F(BackKeyTest, LeavingAPuzzleRefreshesTheLevelScreenFirst) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        SCOPED_TRACE(IsModes(mode) ? "modes" : "classic");
        Start();
        Reach(IsModes(mode) ? 8 : 5);
        // The win saves the find but leaves the level counter in memory at 0; only the refresh on
        // leaving raises it.
        Spell(mode, "ACME");
        Back();
        EXPECT_FALSE(game().responseToFind);
        EXPECT_EQ((IsModes(mode) ? game().State(true).found : game().State(false).found)[0], 1);
        // The order shows in this text: a grid header written before the refresh would still read
        // 0 / 20.
        EXPECT_EQ(TextOf(IsModes(mode) ? game().State(true).gridCount : game().State(false).gridCount), "1 / 20");
    }
}

TEST_F(BackKeyTest, LeavingAGridRewritesTheOverallProgressFirst) {
    for (Mode mode : {Mode::Classic, Mode::Modes}) {
        // The loop does not call Start again, so this reference stays with the same scene up to
        // the check after the key press.
        const NodeRef& overall = IsModes(mode) ? game().State(true).overallText : game().State(false).overallText;
        Reach(IsModes(mode) ? 7 : 4);
        (IsModes(mode) ? game().State(true).found : game().State(false).found)[1] = 4;
        Back();
        // The 4 was put into the counter of level index 1, not the level whose grid was open, so
        // the text must cover the other levels too.
        EXPECT_EQ(TextOf(overall), IsModes(mode) ? "4 / 100" : "4 / 200");
    }
}

TEST_F(BackKeyTest, OnePressActsOnceAndTheNextPressActsOnTheNewState) {
    Reach(2);
    Back();
    // One press goes from 2 to 1. Were it handled twice, it would run on to 0 and close the
    // settings panel as well.
    EXPECT_EQ(menu().where, 1);
    EXPECT_TRUE(menu().panelParametre->active);
    Frames(3);   // no press: nothing happens
    EXPECT_EQ(menu().where, 1);
    Back();
    EXPECT_EQ(menu().where, 0);
    EXPECT_FALSE(menu().panelParametre->active);
}

TEST_F(MenuTest, TheWelcomePanelShowsAtTheFirstLaunchOnly) {
    // Both launches open this one file, which is how the second learns of the first.
    const auto store = temp_.path() / "prefs.sqlite";
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        // The previous launch ends first: its engine commits the store as it goes.
        scene_.reset();
        // The scene is destroyed before the engine it runs on, and both go before the file is
        // opened again, so the second launch reads what the first one saved.
        engine_.reset();
        auto opened = engine::try_open_sqlite_prefs(store);
        ASSERT_TRUE(opened) << opened.error();
        Start(opened.release());
        // Right after the creation step, before any frame or tap.
        EXPECT_EQ(menu().panelWelcome->active, launch == 1);
        // Already saved when Start returns in the first launch, and in the second it is what keeps
        // the panel hidden.
        EXPECT_EQ(prefs().get_int("Open1"), 1);
    }
}

}   // namespace
}   // namespace emblem::testing
