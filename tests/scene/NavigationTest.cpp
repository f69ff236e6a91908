// The screen animators and their slides: each move of the game brings the right screen into
// view, whether the player uses the scene's controls or the back key.
#include <functional>

#include "scene/Slides.h"
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

using engine::ui::Node;

// The layers whose offsets LayerInView() checks; a screen left out of this list could cover
// another without a test noticing.
constexpr const char* kLayers[] = {"MainMenu",    "LevelsClassic", "GridClassic", "PuzzleClassic",
                                   "LevelsModes", "GridModes",     "PuzzleModes"};

class NavigationTest : public SceneTest {
protected:
    void SetUp() override { Start(); }

    // Looks among the root's direct children only, since every screen is a layer of its own there.
    Node& Layer(const char* name) {
        Node* layer = scene().root().find_child(name);
        if (!layer) throw std::runtime_error(std::string("no layer ") + name);
        return *layer;
    }
    Node& Control(const std::string& path) {
        Node* node = FindPath(scene().root(), path);
        if (!node) throw std::runtime_error("no object " + path);
        return *node;
    }
    // Lets the slides finish, then names the one layer in view (or lists all offsets).
    std::string LayerInView() {
        // The wait must outlast the longest slide. If slides are made slower than 45 frames, the
        // result becomes "half-way" and the tests fail.
        Frames(45);
        std::string in_view, offsets;
        for (const char* name : kLayers) {
            // An offset of 0 is fully in view, and one canvas width or more to either side is
            // fully out. Anything between means the slide has not finished.
            const float x = Layer(name).offset_x;
            offsets += std::string(" ") + name + "=" + std::to_string(x);
            // Two layers at 0 are joined, as in "MainMenu+GridClassic", so overlapping screens
            // fail the comparison instead of passing by the first match.
            if (x == 0) in_view += (in_view.empty() ? "" : "+") + std::string(name);
            else if (x > -kCanvasWidth && x < kCanvasWidth) return "half-way:" + offsets;
        }
        return in_view.empty() ? "none:" + offsets : in_view;
    }
};

// Pairs each animator field with its label and its layer, so two fields swapped during the build
// are caught even though both are set.
TEST_F(NavigationTest, EachAnimatorIsLabelledByItsFieldAndMovesItsScreen) {
    const struct {
        engine::anim::Animator* MenuManager::*field;
        const char* label;
        const char* layer;
    } animators[] = {
        {&MenuManager::animatorMenu, "MenuManager.animatorMenu", "MainMenu"},
        {&MenuManager::animatorChoixModes, "MenuManager.animatorChoixModes", "LevelsModes"},
        {&MenuManager::animatorChoixLogoModes, "MenuManager.animatorChoixLogoModes", "GridModes"},
        {&MenuManager::animatorChoixClassique, "MenuManager.animatorChoixClassique", "LevelsClassic"},
        {&MenuManager::animatorChoixLogoClass, "MenuManager.animatorChoixLogoClass", "GridClassic"},
        {&MenuManager::animatorGame, "MenuManager.animatorGame", "PuzzleClassic"},
        {&MenuManager::animatorGameModes, "MenuManager.animatorGameModes", "PuzzleModes"},
    };
    for (const auto& entry : animators) {
        // The table holds pointers to members, which are applied here to the live menu object.
        const engine::anim::Animator* animator = menu().*entry.field;
        ASSERT_NE(animator, nullptr) << entry.label;
        EXPECT_EQ(animator->label(), entry.label);
        // Compares addresses, so the target must be that very layer and not another node like it.
        EXPECT_EQ(animator->target().get(), &Layer(entry.layer)) << entry.label;
        // Every animator needs a clip for every trigger, including those its screen is not sent in
        // these tests.
        for (std::string_view trigger : kSlideTriggers) {
            EXPECT_NE(animator->clip(trigger), nullptr) << entry.label << " " << trigger;
        }
    }
}

TEST_F(NavigationTest, TheScreensControlsWalkThroughEveryScreenAndBack) {
    // Lets any opening slide finish, so the first step starts from a settled main menu.
    EXPECT_EQ(LayerInView(), "MainMenu");
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* in_view;
        int where;
    };
    // A round trip through both categories: the classic half returns by the on-screen back
    // controls, the special half by the back key. The steps depend on their order. The lambdas
    // look up their buttons when run, as the grid's cells are wanted only once a level is open.
    const Step steps[] = {
        {"classic category", [&] { Tap(Control("MainMenu/ButtonClassic").ref()); }, "LevelsClassic", 3},
        {"open level 1", [&] { Tap(game().State(false).playButtons[0]); }, "GridClassic", 4},
        {"open logo 0", [&] { TapChild(game().State(false).grid, "0"); }, "PuzzleClassic", 5},
        {"puzzle back control", [&] { Tap(Control("PuzzleClassic/ButtonBack").ref()); }, "GridClassic", 4},
        {"grid back control", [&] { Tap(Control("GridClassic/ButtonBack").ref()); }, "LevelsClassic", 3},
        {"level screen back control", [&] { Tap(Control("LevelsClassic/ButtonBack").ref()); }, "MainMenu", 0},
        {"special-mode category", [&] { Tap(Control("MainMenu/ButtonModes").ref()); }, "LevelsModes", 6},
        {"open special level 1", [&] { Tap(game().State(true).playButtons[0]); }, "GridModes", 7},
        {"open special logo 0", [&] { TapChild(game().State(true).grid, "0"); }, "PuzzleModes", 8},
        {"back key in the puzzle", [&] { Back(); }, "GridModes", 7},
        {"back key in the grid", [&] { Back(); }, "LevelsModes", 6},
        {"back key on the level screen", [&] { Back(); }, "MainMenu", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The position must change at once, before any frame runs; the layer is checked afterwards
        // because LayerInView() first runs the slides to their end.
        EXPECT_EQ(menu().where, step.where);
        EXPECT_EQ(LayerInView(), step.in_view);
    }
}

TEST_F(NavigationTest, StartingALevelScreenFiresTheMenuAndLevelTriggers) {
    // Drops the triggers fired by starting the scene, leaving only those of the tap.
    TakeTriggers();
    Tap(FindPath(scene().root(), "MainMenu/ButtonClassic")->ref());
    // The comparison includes order: the menu receives QM before the level screen receives ECCD.
    // Each entry is the animator's label, a space and the trigger.
    EXPECT_EQ(TakeTriggers(),
              (std::vector<std::string>{"MenuManager.animatorMenu QM", "MenuManager.animatorChoixClassique ECCD"}));
    EXPECT_EQ(menu().where, 3);
}

}   // namespace
}   // namespace emblem::testing
