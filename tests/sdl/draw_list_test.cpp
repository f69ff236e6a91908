// What a frame draws: the flat draw list built from the UI tree.
#include <gtest/gtest.h>

#include "engine/sdl/draw_list.h"

namespace {

using engine::sdl::DrawItem;
using engine::sdl::DrawList;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::Rect;

// The layout and the list builder are both given this rectangle, so rects are in its units and a
// node counts as off the canvas once it lies wholly past x 1080, y 1920 or the zero edges.
constexpr Rect kCanvas{0, 0, 1080, 1920};

// The image starts without a sprite, which the list reports as a Fill; a test that sets `sprite`
// on the returned node gets a Picture instead.
Node& tile(Node& parent, const std::string& name, Rect rect, Color color = {1, 0, 0, 1}) {
    Node& node = parent.add_child(name);
    node.rect = rect;
    node.image = engine::ui::Image{};
    node.image->color = color;
    return node;
}

DrawList list_of(Node& root) {
    // The layout runs again on each call, so a test can change a node and call this again to see
    // the list for the new state.
    engine::ui::update_layout(root, kCanvas);
    DrawList list;
    engine::sdl::build_draw_list(root, kCanvas, list);
    return list;
}

TEST(DrawList, PaintsParentsBeforeChildrenAndImagesBeforeTexts) {
    Node root("root");
    Node& card = tile(root, "card", {100, 100, 400, 200});
    card.text = engine::ui::Text{};
    card.text->text = "Level 1";
    tile(card, "badge", {10, 10, 50, 50}).image->sprite = "ui/tick";

    const DrawList list = list_of(root);

    // The card's fill and its text both come before the badge, so a child is painted over its
    // parent's text as well as over its image.
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].kind, DrawItem::Kind::Fill);
    EXPECT_EQ(list.items[1].kind, DrawItem::Kind::Text);
    EXPECT_EQ(list.items[1].content, "Level 1");
    EXPECT_EQ(list.items[2].kind, DrawItem::Kind::Picture);
    // Item rects are in canvas coordinates: the badge's own 10 is added to the card's 100, giving
    // 110.
    EXPECT_EQ(list.items[2].rect, (Rect{110, 110, 50, 50}));
}

TEST(DrawList, LeavesOutWhatAPlayerCannotSee) {
    struct Case {
        const char* what;
        void (*change)(Node& node);
    };
    // The tile spans 100 to 300 both ways. An offset of 1080 puts its left edge at 1180, and a y
    // of -300 puts its bottom edge at -100, so neither leaves a pixel on the canvas.
    const Case cases[] = {
        {"a hidden object", [](Node& n) { n.active = false; }},
        {"a disabled image", [](Node& n) { n.image->enabled = false; }},
        {"a fully transparent image (a used pool button)", [](Node& n) { n.image->color.a = 0; }},
        {"an object slid off the canvas", [](Node& n) { n.offset_x = 1080; }},
        {"an object above the canvas", [](Node& n) { n.rect.y = -300; }},
    };
    for (const Case& c : cases) {
        Node root("root");
        Node& node = tile(root, "node", {100, 100, 200, 200});
        c.change(node);
        // The root has no image, text or slider of its own, so an empty list means that the
        // changed node gave nothing.
        EXPECT_TRUE(list_of(root).items.empty()) << c.what;
    }
}

TEST(DrawList, HiddenObjectsHideTheirChildrenButTransparentOnesDoNot) {
    Node root("root");
    Node& hidden = tile(root, "hidden", {0, 0, 500, 500});
    tile(hidden, "child", {10, 10, 50, 50});
    // The child stays active itself; it must vanish because of its parent alone.
    hidden.active = false;
    Node& clear = tile(root, "clear", {0, 600, 500, 500}, {1, 1, 1, 0});
    tile(clear, "letter", {10, 10, 50, 50}, {0, 0, 1, 1});

    const DrawList list = list_of(root);

    ASSERT_EQ(list.items.size(), 1u);
    // Blue belongs to the letter alone, so the colour shows which of the four tiles survived.
    EXPECT_EQ(list.items[0].color, (Color{0, 0, 1, 1}));
}

TEST(DrawList, ClippingContainersCullChildrenOutsideThemAndNameTheirClip) {
    Node root("root");
    Node& viewport = root.add_child("viewport");
    viewport.rect = {0, 200, 1080, 1000};
    viewport.clip_children = true;
    tile(viewport, "inside", {0, 100, 100, 100});
    // This tile covers y 1300 to 1400, past the viewport's bottom edge at 1200 but well inside the
    // canvas height of 1920.
    tile(viewport, "below", {0, 1100, 100, 100});   // on the canvas, outside its clip

    const DrawList list = list_of(root);

    ASSERT_EQ(list.items.size(), 1u);
    ASSERT_EQ(list.clips.size(), 1u);
    // `clip` is an index into `list.clips`, where the viewport's rectangle is kept.
    EXPECT_EQ(list.items[0].clip, 0);
    EXPECT_EQ(list.clips[0], (Rect{0, 200, 1080, 1000}));
}

TEST(DrawList, AnOpaqueFullCanvasFillHidesEverythingBelowIt) {
    Node root("root");
    tile(root, "menu background", kCanvas, {1, 1, 1, 1});
    tile(root, "menu button", {100, 100, 200, 200});
    tile(root, "screen background", kCanvas, {0, 1, 0, 1});
    // The backdrop covers the canvas too, but at alpha 0.5 the green fill shows through it, so
    // both stay and only the two tiles before the green one go.
    tile(root, "dim backdrop", kCanvas, {0, 0, 0, 0.5f});

    const DrawList list = list_of(root);

    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].color, (Color{0, 1, 0, 1}));
}

TEST(DrawList, SliderDrawsItsTrackAndItsFilledPart) {
    Node root("root");
    Node& bar = root.add_child("bar");
    bar.rect = {100, 100, 800, 40};
    bar.slider = engine::ui::Slider{7, 0, 20};

    const DrawList list = list_of(root);

    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].rect.width, 800);
    // The value 7 in a range of 0 to 20 fills 7 / 20 of the track: 0.35 * 800 = 280.
    EXPECT_EQ(list.items[1].rect.width, 280);
    EXPECT_EQ(list.items[1].corner_radius, 20);
}

TEST(DrawList, EqualTreesGiveEqualListsAndAnyVisibleChangeDiffers) {
    struct Case {
        const char* what;
        void (*change)(Node& node);
    };
    const Case cases[] = {
        {"a text", [](Node& n) { n.text->text = "8 / 20"; }},
        {"a text colour",
         [](Node& n) {
             n.text->color = {1, 0, 0, 1};
         }},
        {"an image colour", [](Node& n) { n.image->color.a = 0.5f; }},
        {"a picture", [](Node& n) { n.image->sprite = "pictures/b.png"; }},
        {"a slide", [](Node& n) { n.offset_x = -10; }},
        {"a scroll", [](Node& n) { n.parent()->scroll_y = 5; }},
        {"a hidden object", [](Node& n) { n.active = false; }},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps one change from hiding or causing the difference seen in
        // the next.
        Node root("root");
        Node& node = tile(root, "node", {100, 100, 200, 200});
        node.image->sprite = "pictures/a.png";
        node.text = engine::ui::Text{};
        node.text->text = "7 / 20";
        const DrawList before = list_of(root);
        // Without this check the inequality below would also pass for lists that never compare
        // equal.
        EXPECT_EQ(list_of(root), before) << "unchanged, before " << c.what;
        c.change(node);
        EXPECT_NE(list_of(root), before) << c.what;
    }
}

}   // namespace
