// Placing objects on the canvas and finding what a tap lands on.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ui.h"

namespace {

using engine::ui::Layout;
using engine::ui::Node;
using engine::ui::Rect;

// Builds object trees in code, lays them out in a given area and compares the absolute rectangles
// with numbers worked out by hand; the last group asks which button lies under a point. An
// object's rect is input, relative to its parent, and placed is what update_layout leaves, so a
// layout must run before placed is read or a point is tested. This helper gives a child only a
// size, since the container decides where it goes.
Node& sized(Node& parent, float width, float height) {
    Node& child = parent.add_child("child");
    child.rect = {0, 0, width, height};
    return child;
}

std::vector<Rect> placed_children(const Node& node) {
    std::vector<Rect> rects;
    for (const auto& child : node.children()) rects.push_back(child->placed);
    return rects;
}

TEST(UiLayout, RowCentresTheGroupAcrossAndEachChildDownTheContainer) {
    Node row("row");
    row.layout.kind = Layout::Kind::Row;
    row.layout.spacing = 10;
    sized(row, 100, 50);
    sized(row, 200, 100);
    sized(row, 100, 50);

    // Group width 100 + 10 + 200 + 10 + 100 = 420 in a 1000-wide area starting at x 100.
    engine::ui::update_layout(row, {100, 300, 1000, 200});

    EXPECT_EQ(row.placed, (Rect{100, 300, 1000, 200}));
    // Across, the group starts at 100 + (1000 - 420) / 2 = 390, then come 390 + 100 + 10 = 500 and
    // 500 + 200 + 10 = 710. Down, a child 50 high sits at 300 + (200 - 50) / 2 = 375.
    EXPECT_EQ(placed_children(row),
              (std::vector<Rect>{{390, 375, 100, 50}, {500, 350, 200, 100}, {710, 375, 100, 50}}));
}

TEST(UiLayout, ColumnStacksFromThePaddingAndCentresAcross) {
    Node column("column");
    column.layout = Layout{Layout::Kind::Column, 20, 1, 0, 0, 40};
    sized(column, 200, 100);
    sized(column, 400, 50);

    engine::ui::update_layout(column, {0, 100, 1000, 1000});

    // Down: 100 + 40 = 140, then 140 + 100 + 20 = 260. Across, each child is centred alone: (1000
    // - 200) / 2 = 400 and (1000 - 400) / 2 = 300.
    EXPECT_EQ(placed_children(column), (std::vector<Rect>{{400, 140, 200, 100}, {300, 260, 400, 50}}));
}

TEST(UiLayout, GridFillsRowsOfCellsCentredAcrossAndScrolledUp) {
    struct Case {
        const char* what;
        int children;
        float scroll_y;
        // The second row lies at 20 + 80 + 10 = 110, and scrolling by 30 takes 30 off every y. A
        // short last row keeps the x of the full rows, but two children alone make a row 210 wide,
        // starting at (1000 - 210) / 2 = 395.
        std::vector<Rect> expected;
    };
    // 3 columns of 100 x 80 cells, spacing 10, padding 20 in a 1000-wide area at (0, 0):
    // a full row is 320 wide, so it starts at x 340.
    const Case cases[] = {
        {"two full rows",
         5,
         0,
         {{340, 20, 100, 80}, {450, 20, 100, 80}, {560, 20, 100, 80}, {340, 110, 100, 80}, {450, 110, 100, 80}}},
        {"scrolled by 30", 4, 30, {{340, -10, 100, 80}, {450, -10, 100, 80}, {560, -10, 100, 80}, {340, 80, 100, 80}}},
        {"fewer children than columns centre what there is", 2, 0, {{395, 20, 100, 80}, {505, 20, 100, 80}}},
    };
    for (const Case& c : cases) {
        Node grid("grid");
        grid.layout = Layout{Layout::Kind::Grid, 10, 3, 100, 80, 20, true};
        grid.scroll_y = c.scroll_y;
        for (int i = 0; i < c.children; ++i) sized(grid, 7, 7);   // own sizes do not count in a grid
        engine::ui::update_layout(grid, {0, 0, 1000, 1500});
        EXPECT_EQ(placed_children(grid), c.expected) << c.what;
    }
}

TEST(UiLayout, FreeChildrenSitAtTheirRectAndOffsetsCarryTheirDescendants) {
    Node screen("screen");
    Node& panel = screen.add_child("panel");
    panel.rect = {50, 60, 300, 200};
    Node& label = panel.add_child("label");
    label.rect = {10, 20, 100, 30};
    label.active = false;   // hidden objects are placed too

    screen.offset_x = -1080;   // a slide moving the whole screen
    label.offset_y = 5;
    engine::ui::update_layout(screen, {0, 0, 1080, 1920});

    EXPECT_EQ(screen.placed, (Rect{-1080, 0, 1080, 1920}));
    EXPECT_EQ(panel.placed, (Rect{-1030, 60, 300, 200}));
    // The screen's offset reaches the label through the panel: x is -1080 + 50 + 10 = -1020. The
    // label's own offset adds to y: 60 + 20 + 5 = 85.
    EXPECT_EQ(label.placed, (Rect{-1020, 85, 100, 30}));
}

TEST(UiLayout, ACanvasTallerThanTheReferenceSharesItsSpareHeightByAnchor) {
    using engine::ui::Anchor;
    Node root("root");
    root.rect = {0, 0, 1080, 1920};
    Node& layer = root.add_child("layer");   // full-size: stretches, and so do its full-size children
    layer.rect = {0, 0, 1080, 1920};
    layer.offset_x = 1080;   // a screen waiting beside the canvas
    Node& background = layer.add_child("background");
    background.rect = {0, 0, 1080, 1920};
    Node& back = layer.add_child("back");
    back.rect = {40, 40, 140, 140};
    back.anchor = Anchor::Top;
    Node& middle = layer.add_child("middle");   // centred by default
    middle.rect = {100, 900, 880, 120};
    Node& banner = layer.add_child("banner");
    banner.rect = {0, 1760, 1080, 160};
    banner.anchor = Anchor::Bottom;
    Node& list = layer.add_child("list");
    list.rect = {0, 240, 1080, 1680};
    list.anchor = Anchor::Stretch;
    Node& panel = layer.add_child("panel");
    panel.rect = {0, 0, 1080, 1920};
    Node& backdrop = panel.add_child("backdrop");
    backdrop.rect = {0, 0, 1080, 1920};
    Node& card = panel.add_child("card");
    card.rect = {70, 660, 940, 600};
    Node& inside = card.add_child("inside");   // the spare height stops at a child that did not grow
    inside.rect = {20, 30, 900, 100};
    inside.anchor = Anchor::Bottom;
    Node& grid = layer.add_child("grid");   // a laid-out container's children are not anchored
    grid.rect = {0, 300, 1080, 400};
    grid.layout = {.kind = engine::ui::Layout::Kind::Grid, .columns = 2, .cell_width = 200, .cell_height = 200};
    Node& cell = grid.add_child("cell");
    Node& mark = cell.add_child("mark");
    mark.rect = {10, 10, 50, 50};
    // The grid makes the cell 200 high although no rect was set for it; that is not spare height,
    // so the mark stays 10 below the cell's top.
    mark.anchor = Anchor::Bottom;

    struct Case {
        const char* window;
        float height;   // the canvas height the viewport gives that window
    };
    // The tall window gives 1080 * 844 / 390, about 2337, so spare is about 417 and a centred
    // object moves down about 209; the 4:3 one leaves none. Laying the same tree out twice also
    // shows that placing starts from the rects and not from earlier results.
    for (const Case& c : {Case{"390x844", 1080.0f * 844 / 390}, Case{"768x1024 (4:3)", 1920}}) {
        const float spare = c.height - 1920;
        engine::ui::update_layout(root, {0, 0, 1080, c.height});
        EXPECT_EQ(layer.placed, (Rect{1080, 0, 1080, c.height})) << c.window;
        EXPECT_EQ(background.placed, (Rect{1080, 0, 1080, c.height})) << c.window;
        EXPECT_EQ(back.placed, (Rect{1120, 40, 140, 140})) << c.window;
        EXPECT_EQ(middle.placed, (Rect{1180, 900 + spare / 2, 880, 120})) << c.window;
        EXPECT_EQ(banner.placed.y + banner.placed.height, c.height) << c.window;
        EXPECT_EQ(list.placed, (Rect{1080, 240, 1080, 1680 + spare})) << c.window;
        EXPECT_EQ(backdrop.placed, (Rect{1080, 0, 1080, c.height})) << c.window;
        EXPECT_EQ(card.placed, (Rect{1150, 660 + spare / 2, 940, 600})) << c.window;
        EXPECT_EQ(inside.placed, (Rect{1170, 690 + spare / 2, 900, 100})) << c.window;
        EXPECT_EQ(cell.placed, (Rect{1520, 300 + spare / 2, 200, 200})) << c.window;
        EXPECT_EQ(mark.placed, (Rect{1530, 310 + spare / 2, 50, 50})) << c.window;
    }
}

struct HitTest : ::testing::Test {
    Node root{"root"};
    Node* add_button(Node& parent, const char* name, Rect rect) {
        Node& node = parent.add_child(name);
        node.rect = rect;
        node.button.emplace();
        return &node;
    }
    // Lays out before each query, so changes made between two calls count.
    Node* at(float x, float y) {
        engine::ui::update_layout(root, {0, 0, 1000, 1000});
        return engine::ui::hit_test(root, x, y);
    }
};

TEST_F(HitTest, TheTopmostButtonWinsLaterSiblingsAndChildrenAbove) {
    Node* under = add_button(root, "under", {0, 0, 500, 500});
    Node* over = add_button(root, "over", {100, 100, 200, 200});
    Node* child = add_button(*over, "child", {0, 0, 50, 50});

    // The child covers 100 to 150 on both axes, over 100 to 300 and under 0 to 500. The point at
    // 700 lies within the root, but the root has no button.
    EXPECT_EQ(at(120, 120), child);
    EXPECT_EQ(at(250, 250), over);
    EXPECT_EQ(at(400, 400), under);
    EXPECT_EQ(at(700, 700), nullptr);
}

TEST_F(HitTest, HiddenObjectsTheirChildrenAndNonInteractableButtonsAreSkipped) {
    Node* under = add_button(root, "under", {0, 0, 500, 500});
    Node* over = add_button(root, "over", {0, 0, 500, 500});
    Node* child = add_button(*over, "child", {0, 0, 100, 100});

    // A disabled button does not swallow the tap: the search goes on to the one beneath.
    child->button->interactable = false;
    EXPECT_EQ(at(50, 50), over);
    over->active = false;
    EXPECT_EQ(at(50, 50), under) << "a hidden object hides its children too";
    under->button->interactable = false;
    EXPECT_EQ(at(50, 50), nullptr);
}

TEST_F(HitTest, AClippingContainerHidesTheContentScrolledOutOfIt) {
    Node& viewport = root.add_child("viewport");
    viewport.rect = {0, 100, 500, 300};
    viewport.clip_children = true;
    // Placed from y 20 to 220 while the viewport shows 100 to 400, so y 50 is inside the item but
    // clipped, and y 110 is inside both.
    Node* item = add_button(viewport, "item", {0, -80, 500, 200});

    EXPECT_EQ(at(10, 50), nullptr) << "above the viewport";
    EXPECT_EQ(at(10, 110), item);
}

}   // namespace
