// Modal layers: while one is shown, taps and the back key reach only it.
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"

namespace {

using engine::ui::Node;

// Plays the part of the game: it counts the back key releases that still reach a scene object.
class BackWatch : public engine::SceneObject {
public:
    int seen = 0;
    void on_frame() override { seen += engine().device().back_key_released(); }
};

// The game's button fills the 100 by 100 root, and the layer, added after it, covers the same
// area. The layer's own button takes the top right corner, x 80 to 100 and y 0 to 20. Each
// callback has a counter, so a test can see who was reached.
struct ModalTest : ::testing::Test {
    Node root{"root"};
    Node* game_button = nullptr;
    Node* layer = nullptr;
    Node* close = nullptr;
    int game_taps = 0, close_taps = 0, backs = 0;

    void SetUp() override {
        root.rect = {0, 0, 100, 100};
        game_button = &root.add_child("play");
        game_button->rect = {0, 0, 100, 100};
        game_button->button = engine::ui::Button{true, {[this] { ++game_taps; }}};
        layer = &root.add_child("overlay");
        layer->rect = {0, 0, 100, 100};
        layer->modal = engine::ui::Modal{[this] { ++backs; }};
        close = &layer->add_child("close");
        close->rect = {80, 0, 20, 20};
        close->button = engine::ui::Button{true, {[this] { ++close_taps; }}};
        engine::ui::update_layout(root, root.rect);
    }
    void TearDown() override { engine::ui::collect_destroyed(); }
};

TEST_F(ModalTest, AShownLayerTakesEveryTapAndAHiddenOneNone) {
    // The point (10, 50) is inside the game's button but outside the close button, so a null
    // result means the layer hides what lies under it. The point (90, 10) is inside both.
    EXPECT_EQ(engine::ui::hit_test(root, 10, 50), nullptr) << "outside the layer's buttons: nothing";
    EXPECT_EQ(engine::ui::hit_test(root, 90, 10), close);
    // The node is tapped directly, without a hit test, and must still refuse while the layer is
    // shown.
    EXPECT_EQ(engine::ui::tap(*game_button), engine::ui::TapResult::Ignored);
    EXPECT_EQ(engine::ui::tap(*close), engine::ui::TapResult::Handled);

    layer->active = false;
    EXPECT_EQ(engine::ui::hit_test(root, 10, 50), game_button);
    EXPECT_EQ(engine::ui::tap(*game_button), engine::ui::TapResult::Handled);
    // Two taps were tried on the game's button, so a count of 1 shows that the ignored one ran no
    // callback.
    EXPECT_EQ(game_taps, 1);
    EXPECT_EQ(close_taps, 1);
}

TEST_F(ModalTest, TheBackKeyGoesToTheShownLayerAloneAndToTheGameOnceItIsGone) {
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    BackWatch watch;
    engine.runtime().add(watch);
    engine.set_ui_root(&root);
    engine.start();

    engine.device().release_back_key();
    engine.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(watch.seen, 0);

    layer->active = false;
    engine.device().release_back_key();
    engine.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(backs, 1);
    // A count of 1 also shows that the first release was used up by the layer and not handed on
    // later.
    EXPECT_EQ(watch.seen, 1);
}

}   // namespace
