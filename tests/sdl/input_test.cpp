// Taps and scrolling from the pointer, including taps made while screens slide.
#include <gtest/gtest.h>

#include "engine/anim.h"
#include "engine/sdl/input.h"

namespace {

using engine::sdl::Pointer;
using engine::ui::Node;
using engine::ui::Rect;

constexpr Rect kCanvas{0, 0, 1080, 1920};

// The callback keeps a reference to `taps`, so the counter must outlive the taps delivered to this
// node.
Node& button(Node& parent, const std::string& name, Rect rect, int& taps) {
    Node& node = parent.add_child(name);
    node.rect = rect;
    node.button = engine::ui::Button{};
    node.button->on_click.push_back([&taps] { ++taps; });
    return node;
}

// A press and a release at one point, with no move between them. The tap then waits for deliver(),
// and `seconds` is the time by which the pointer tells a double tap from two separate ones.
void click(Pointer& pointer, Node& root, float x, float y, double seconds = 0) {
    pointer.press(root, x, y);
    pointer.release(x, y, seconds);
}

TEST(Pointer, ATapReachesTheTopmostControlThatTakesTaps) {
    struct Case {
        const char* what;
        void (*change)(Node& top);
        // One tap goes to one control, so the two counts add up to the 1 that deliver() must
        // return.
        int top_taps, bottom_taps;
    };
    const Case cases[] = {
        {"a shown control on top", [](Node&) {}, 1, 0},
        {"a hidden control on top", [](Node& top) { top.active = false; }, 0, 1},
        {"a control on top that takes no taps", [](Node& top) { top.button->interactable = false; }, 0, 1},
    };
    for (const Case& c : cases) {
        Node root("root");
        engine::anim::Animators idle;
        int bottom_taps = 0, top_taps = 0;
        button(root, "bottom", {0, 0, 1080, 1920}, bottom_taps);
        // The top button is added later and lies over the bottom one, so the click at 150, 150
        // falls inside both and the change alone decides which of them gets it.
        c.change(button(root, "top", {100, 100, 200, 200}, top_taps));
        Pointer pointer(kCanvas);

        click(pointer, root, 150, 150);
        EXPECT_EQ(pointer.deliver(root, idle), c.top_taps + c.bottom_taps) << c.what;

        EXPECT_EQ(top_taps, c.top_taps) << c.what;
        EXPECT_EQ(bottom_taps, c.bottom_taps) << c.what;
    }
}

// A scrolling column 1000 high holding 10 blocks of 250 with spacing 30 and padding 40:
// content 40 + 10 * 250 + 9 * 30 + 40 = 2850, so it scrolls by at most 1850.
struct ScrollingColumn {
    // The buttons hold a reference to `taps` and `column` points into this tree, so the object has
    // to stay where it was built.
    Node root{"root"};
    Node* column = nullptr;
    int taps = 0;

    ScrollingColumn() {
        column = &root.add_child("column");
        column->rect = {0, 200, 1080, 1000};
        column->clip_children = true;
        column->layout = engine::ui::Layout{engine::ui::Layout::Kind::Column, 30, 1, 0, 0, 40, true};
        for (int i = 0; i < 10; ++i) button(*column, std::to_string(i), {0, 0, 980, 250}, taps);
        // The blocks are all created at 0, 0; this pass stacks them, so it has to run before a
        // press is aimed at one of them.
        engine::ui::update_layout(root, kCanvas);
    }
};

TEST(Pointer, ADragScrollsTheContainerUnderTheFingerWithinItsContentAndTapsNothing) {
    ScrollingColumn screen;
    Pointer pointer(kCanvas);
    engine::anim::Animators idle;
    EXPECT_FLOAT_EQ(Pointer::max_scroll(*screen.column), 1850);

    pointer.press(screen.root, 500, 900);
    // The finger moves up by 200 and the content follows it, so scroll_y grows by the same 200.
    pointer.move(screen.root, 500, 700);
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 200);
    // Moving down by 400 from a scroll of 200 would give -200, which is held at 0.
    pointer.move(screen.root, 500, 1100);   // dragged back down past the top
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 0);
    // The point is far off the canvas, yet the column still scrolls: a drag stays with the
    // container it was pressed on.
    pointer.move(screen.root, 500, -3000);   // and far up past the end
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 1850);
    pointer.release(500, -3000, 0);

    EXPECT_EQ(pointer.deliver(screen.root, idle), 0);
    EXPECT_EQ(screen.taps, 0);
}

TEST(Pointer, AShakyTapIsStillATap) {
    ScrollingColumn screen;
    Pointer pointer(kCanvas);
    engine::anim::Animators idle;
    // The first block starts at 200 + 40 = 240 and ends at 490, so y 400 and y 410 are both on it.
    // A move of 10 each way is too small to become a drag, so the column stays put and the tap
    // counts.
    pointer.press(screen.root, 500, 400);
    pointer.move(screen.root, 510, 410);
    pointer.release(510, 410, 0);
    EXPECT_EQ(pointer.deliver(screen.root, idle), 1);
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 0);
}

TEST(Pointer, TheWheelScrollsInStepsWithinTheContent) {
    ScrollingColumn screen;
    Pointer pointer(kCanvas);
    // Negative steps move further down the content and positive ones back up, so 5 steps back from
    // 2 steps down stop at 0.
    pointer.wheel(screen.root, 500, 600, -2);
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 2 * Pointer::kWheelStep);
    pointer.wheel(screen.root, 500, 600, 5);
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 0);
    // The column ends at 200 + 1000 = 1200, so y 1500 is outside it.
    pointer.wheel(screen.root, 500, 1500, -2);   // below the column: nothing scrolls
    EXPECT_FLOAT_EQ(screen.column->scroll_y, 0);
}

TEST(Pointer, ATapDuringASlideReachesAtOnceWhatWillBeThereWhenTheSlideEnds) {
    Node root("root");
    int menu_taps = 0, levels_taps = 0;
    Node& menu = root.add_child("menu");
    menu.rect = kCanvas;
    button(menu, "play", {0, 0, 1080, 400}, menu_taps);
    Node& levels = root.add_child("levels");
    levels.rect = kCanvas;
    levels.offset_x = 1080;
    button(levels, "level 1", {0, 0, 1080, 400}, levels_taps);

    engine::anim::Animators animators;
    auto& menu_animator = animators.create("menu", menu.ref());
    // The clip runs from one offset to another in 0.3 seconds: the menu leaves from 0 to -1080
    // while the levels come in from 1080 to 0.
    menu_animator.set_clip("QM", {0, 0, -1080, 0, 0.3f, engine::anim::Easing::EaseOut});
    auto& levels_animator = animators.create("levels", levels.ref());
    levels_animator.set_clip("ECCD", {1080, 0, 0, 0, 0.3f, engine::anim::Easing::EaseOut});
    menu_animator.set_trigger("QM");
    levels_animator.set_trigger("ECCD");

    Pointer pointer(kCanvas);
    animators.update(1.0 / 90);
    // Eleven updates of 1/90 second make about 0.12 seconds, so both slides are still running when
    // the click comes.
    for (int frame = 0; frame < 10; ++frame) animators.update(1.0 / 90);
    // Halfway through, the sliding-out menu still covers the point.
    engine::ui::update_layout(root, kCanvas);
    // This guards the point of the test: a plain hit test still finds the menu's button here, so a
    // tap that reaches the level button must have been aimed at the slide's end.
    ASSERT_EQ(engine::ui::hit_test(root, 150, 200), menu.children()[0].get());
    click(pointer, root, 150, 200);

    // With the slides taken to their ends, the menu is at -1080 and the levels are at 0, so the
    // point lies on "level 1".
    EXPECT_EQ(pointer.deliver(root, animators), 1);
    EXPECT_EQ(menu_taps, 0);
    EXPECT_EQ(levels_taps, 1);
    EXPECT_EQ(pointer.pending_taps(), 0u);
    // The screens are back where the slide has them: the hit test moved nothing for good.
    EXPECT_LT(menu.offset_x, 0);
    // An offset strictly between 0 and -1080 shows that the menu was neither left at the slide's
    // end nor put back at its start.
    EXPECT_GT(menu.offset_x, -1080);
}

// Two screens, the level screen in front and the grid waiting off to the right; the play
// button starts the slide, and at the same point on the grid sits a logo.
struct DoubleTapScene {
    Node root{"root"};
    int play_taps = 0, logo_taps = 0, back_taps = 0;
    engine::anim::Animators animators;
    DoubleTapScene() {
        Node& levels = root.add_child("levels");
        levels.rect = kCanvas;
        Node& grid = root.add_child("grid");
        grid.rect = kCanvas;
        grid.offset_x = 1080;
        button(grid, "logo", {0, 0, 1080, 400}, logo_taps);
        button(root, "back", {0, 1600, 1080, 300}, back_taps);   // on no sliding screen
        auto& levels_animator = animators.create("levels", levels.ref());
        levels_animator.set_clip("QCCG", {0, 0, -1080, 0, 0.3f, engine::anim::Easing::EaseOut});
        auto& grid_animator = animators.create("grid", grid.ref());
        grid_animator.set_clip("ECLD", {1080, 0, 0, 0, 0.3f, engine::anim::Easing::EaseOut});
        // The button comes after the animators because its second callback needs them. button()
        // has already added the counting callback, so one tap both counts and starts the slides.
        Node& play = button(levels, "play", {0, 0, 1080, 400}, play_taps);
        // The captured names are themselves references, so the callback reaches the animators held
        // by `animators`, not locals that end with the constructor. Those animators must stay in
        // place while others are added.
        play.button->on_click.push_back([&levels_animator, &grid_animator] {
            levels_animator.set_trigger("QCCG");
            grid_animator.set_trigger("ECLD");
        });
    }
};

TEST(Pointer, ADoubleTapOnAControlThatStartsASlideDoesNotAlsoTapTheScreenSlidingIn) {
    struct Case {
        const char* what;
        double second_tap;   // seconds after the first
        float x, y;
        int logo_taps, back_taps;
    };
    // The first two cases differ only in time: 0.15 seconds after the first tap the logo must not
    // react, at 0.45 it must. The third keeps the 0.15 but aims at "back", which hangs from the
    // root and does not slide.
    const Case cases[] = {
        {"the second tap of a double tap", 0.15, 500, 200, 0, 0},
        {"a tap well after the first, during the slide", 0.45, 500, 200, 1, 0},
        {"a quick tap on a control that does not slide", 0.15, 500, 1700, 0, 1},
    };
    for (const Case& c : cases) {
        DoubleTapScene scene;
        Pointer pointer(kCanvas);
        click(pointer, scene.root, 500, 200, 10.0);
        EXPECT_EQ(pointer.deliver(scene.root, scene.animators), 1) << c.what;
        // Five updates are about 0.06 seconds of a 0.3 second slide. The tap times are passed by
        // hand and are separate from this clock, so the slide is still under way even in the 0.45
        // case.
        for (int frame = 0; frame < 5; ++frame) scene.animators.update(1.0 / 90);   // the slide is under way
        click(pointer, scene.root, c.x, c.y, 10.0 + c.second_tap);
        pointer.deliver(scene.root, scene.animators);
        // The second tap must not start the slide again in any of the cases, wherever it lands.
        EXPECT_EQ(scene.play_taps, 1) << c.what;
        EXPECT_EQ(scene.logo_taps, c.logo_taps) << c.what;
        EXPECT_EQ(scene.back_taps, c.back_taps) << c.what;
    }
}

TEST(Pointer, BothTapsOfADoubleTapInOneFrameStillOpenOnlyWhatTheFirstTapped) {
    DoubleTapScene scene;
    Pointer pointer(kCanvas);
    click(pointer, scene.root, 500, 200, 10.0);
    // Both taps are waiting before deliver() runs. Delivering the first starts the slide, and the
    // second, 0.1 seconds later, must then be dropped rather than aimed at the logo, so the count
    // returned is 1.
    click(pointer, scene.root, 500, 200, 10.1);
    EXPECT_EQ(pointer.deliver(scene.root, scene.animators), 1);
    EXPECT_EQ(scene.play_taps, 1);
    EXPECT_EQ(scene.logo_taps, 0);
}

}   // namespace
