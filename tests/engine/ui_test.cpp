// The UI object tree: weak references, destruction, taps, copies and component lookup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui.h"

namespace {

using engine::ui::Node;
using engine::ui::NodeRef;
using engine::ui::TapResult;

// Checks that the object tree stays consistent while objects are destroyed, tapped, copied and
// searched. Destruction takes two steps: destroy and destroy_children take objects out of the tree
// and void references to them at once, but the objects stay in memory until collect_destroyed.
// That gap lets a click handler remove its own button while it is still running. The fixture
// collects after each test, so nothing set aside by one test is left for the next.
struct UiTest : ::testing::Test {
    Node root{"root"};
    void TearDown() override { engine::ui::collect_destroyed(); }
};

TEST_F(UiTest, ReferencesToDestroyedChildrenAndTheirDescendantsReadAsNoObjectAtOnce) {
    Node& list = root.add_child("list");
    Node& item = list.add_child("item");
    Node& label = item.add_child("label");
    // Taken while the objects are alive; the list's own reference is the control, as only its
    // children are destroyed.
    const NodeRef list_ref = list.ref(), item_ref = item.ref(), label_ref = label.ref();

    engine::ui::destroy_children(list);

    EXPECT_FALSE(item_ref);
    EXPECT_FALSE(label_ref);
    EXPECT_FALSE(item_ref.empty()) << "a destroyed object's reference is not a never-set one";
    EXPECT_TRUE(list.children().empty());
    EXPECT_EQ(list_ref.get(), &list);
    engine::ui::collect_destroyed();
    // The object may really be freed by now, and the reference must still answer without reading
    // it.
    EXPECT_EQ(item_ref.get(), nullptr);
    EXPECT_TRUE(NodeRef().empty());
}

TEST_F(UiTest, DestroyRemovesOneObjectAndItsDescendantsAndKeepsItsSiblings) {
    Node& first = root.add_child("first");
    Node& second = root.add_child("second");
    Node& inner = second.add_child("inner");
    Node& third = root.add_child("third");
    const NodeRef second_ref = second.ref(), inner_ref = inner.ref();

    engine::ui::destroy(second);

    EXPECT_FALSE(second_ref);
    EXPECT_FALSE(inner_ref);
    // Stops the test on a wrong count, since the indexing below would run past the end. The
    // addresses then show that the siblings are the same objects in the same order.
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_EQ(root.children()[0].get(), &first);
    EXPECT_EQ(root.children()[1].get(), &third);
    EXPECT_EQ(root.find_child("second"), nullptr);
}

TEST_F(UiTest, TapRunsHandlersOnlyOnAShownInteractableButton) {
    struct Case {
        const char* what;
        bool shown, parent_shown, interactable, has_button;
        TapResult result;
    };
    const Case cases[] = {
        {"shown and interactable", true, true, true, true, TapResult::Handled},
        {"hidden", false, true, true, true, TapResult::Ignored},
        {"inside a hidden parent", true, false, true, true, TapResult::Ignored},
        {"not interactable", true, true, false, true, TapResult::Ignored},
        {"without a button", true, true, true, false, TapResult::Ignored},
    };
    for (const Case& c : cases) {
        Node panel("panel");
        Node& button = panel.add_child("button");
        // The handlers add 1 and 10, so 11 means that each ran once, and 0 that neither did.
        int clicks = 0;
        panel.active = c.parent_shown;
        button.active = c.shown;
        if (c.has_button)
            button.button = engine::ui::Button{c.interactable, {[&] { ++clicks; }, [&] { clicks += 10; }}};

        EXPECT_EQ(engine::ui::tap(button), c.result) << c.what;
        EXPECT_EQ(clicks, c.result == TapResult::Handled ? 11 : 0) << c.what;
    }
}

TEST_F(UiTest, AHandlerMayDestroyItsOwnButtonAndClearItsHandlersDuringTheTap) {
    Node& button = root.add_child("button");
    std::vector<std::string> calls;
    const NodeRef ref = button.ref();
    button.button.emplace();
    button.button->on_click.push_back([&calls, ref, text = std::string("first handler")] {
        // Fetched before destroy, as the reference reads null afterwards. The pointer itself stays
        // usable until collect_destroyed.
        Node* self = ref.get();
        engine::ui::destroy(*self);
        // Clearing destroys the stored handlers, this one included: only the copy being run
        // keeps its captures alive (ASan reports the fault otherwise).
        self->button->on_click.clear();
        calls.push_back(text);
    });
    // Runs although the first handler has emptied the list by then: a tap works through a copy of
    // the handlers.
    button.button->on_click.push_back([&calls] { calls.push_back("second handler"); });

    EXPECT_EQ(engine::ui::tap(button), TapResult::Handled);

    EXPECT_EQ(calls, (std::vector<std::string>{"first handler", "second handler"}));
    EXPECT_FALSE(ref);
    EXPECT_TRUE(root.children().empty());
}

TEST_F(UiTest, CloneIsADeepIndependentCopyWithItsOwnReferences) {
    Node original("tile");
    original.active = false;
    original.rect = {1, 2, 30, 40};
    original.layout.kind = engine::ui::Layout::Kind::Row;
    original.layout.spacing = 5;
    original.image = engine::ui::Image{"logos/a.png"};
    int clicks = 0;
    // The lambda holds clicks by reference, so a copied handler still counts in this same
    // variable.
    original.button = engine::ui::Button{true, {[&] { ++clicks; }}};
    Node& caption = original.add_child("caption");
    caption.text = engine::ui::Text{"Hello"};
    caption.add_child("deep").image = engine::ui::Image{"deep.png"};

    Node container("container");
    // The copy belongs to the container, and this reference is good until the container's children
    // are destroyed.
    Node& copy = engine::ui::instantiate(original, container);

    EXPECT_EQ(copy.parent(), &container);
    EXPECT_EQ(copy.name, "tile");
    EXPECT_FALSE(copy.active);
    EXPECT_EQ(copy.rect, original.rect);
    EXPECT_EQ(copy.layout.kind, engine::ui::Layout::Kind::Row);
    EXPECT_EQ(copy.layout.spacing, 5);
    ASSERT_TRUE(copy.image);
    EXPECT_EQ(copy.image->sprite, "logos/a.png");
    ASSERT_NE(copy.find_child("caption"), nullptr);
    Node& copied_caption = *copy.find_child("caption");
    EXPECT_NE(&copied_caption, &caption);
    EXPECT_EQ(copied_caption.parent(), &copy);
    // Index 0 is the copy's own image; the caption has none, so deep, two levels down, is index 1.
    ASSERT_NE(copy.image_at(1), nullptr);
    EXPECT_EQ(copy.image_at(1)->sprite, "deep.png");

    copy.active = true;
    copy.button->on_click.front()();
    EXPECT_EQ(clicks, 1) << "handlers are copied with the object";

    copied_caption.text->text = "Changed";
    EXPECT_EQ(caption.text->text, "Hello");
    // A reference names one object, not its contents, so a copy must not share the original's.
    EXPECT_FALSE(copy.ref() == original.ref());
    EXPECT_FALSE(copied_caption.ref() == caption.ref());
    const NodeRef caption_ref = caption.ref();
    engine::ui::destroy_children(container);
    EXPECT_EQ(caption_ref.get(), &caption) << "destroying the copy leaves the original alone";
}

TEST_F(UiTest, ImageAtCountsOwnImageThenDescendantsDepthFirst) {
    // root(r) -> a(a) -> a1(a1); b -> b1(b1), b2(b2); c(c)
    root.image = engine::ui::Image{"r"};
    Node& a = root.add_child("a");
    a.image = engine::ui::Image{"a"};
    a.add_child("a1").image = engine::ui::Image{"a1"};
    Node& b = root.add_child("b");
    b.add_child("b1").image = engine::ui::Image{"b1"};
    b.add_child("b2").image = engine::ui::Image{"b2"};
    root.add_child("c").image = engine::ui::Image{"c"};

    // b has no image and takes no number, so b1 is 3 and not 4.
    const std::vector<std::string> order{"r", "a", "a1", "b1", "b2", "c"};
    for (int n = 0; n < static_cast<int>(order.size()); ++n) {
        ASSERT_NE(root.image_at(n), nullptr) << n;
        EXPECT_EQ(root.image_at(n)->sprite, order[static_cast<std::size_t>(n)]) << n;
        EXPECT_EQ(root.node_of_image_at(n)->name, n == 0 ? "root" : order[static_cast<std::size_t>(n)]) << n;
    }
    // Six images make 0 to 5 the valid range; an index on either side of it gives null instead of
    // failing.
    EXPECT_EQ(root.image_at(6), nullptr);
    EXPECT_EQ(root.image_at(-1), nullptr);
    EXPECT_EQ(b.image_at(0)->sprite, "b1") << "an object without its own image starts with its children's";
}

TEST_F(UiTest, FirstTextIsTheObjectsOwnOrTheFirstFoundDepthFirst) {
    Node& a = root.add_child("a");
    // Two levels down but in the first branch, so it wins over the nearer text in b: the search is
    // depth first, not level by level.
    a.add_child("a1").text = engine::ui::Text{"deep first"};
    root.add_child("b").text = engine::ui::Text{"shallow later"};
    ASSERT_NE(root.first_text(), nullptr);
    EXPECT_EQ(root.first_text()->text, "deep first");
    root.text = engine::ui::Text{"own"};
    EXPECT_EQ(root.first_text()->text, "own");
    EXPECT_EQ(a.find_child("missing"), nullptr);
}

TEST_F(UiTest, ShownInHierarchyNeedsEveryParentShown) {
    Node& middle = root.add_child("middle");
    Node& leaf = middle.add_child("leaf");
    EXPECT_TRUE(leaf.active_in_hierarchy());
    // Hides only the topmost object: the leaf's own flag stays true, and its state in the
    // hierarchy changes through its parents alone.
    root.active = false;
    EXPECT_FALSE(leaf.active_in_hierarchy());
    EXPECT_TRUE(leaf.active);
}

TEST(UiColor, ParsesSixAndEightDigitHexAndRefusesTheRest) {
    using engine::ui::Color;
    struct Case {
        const char* text;
        std::optional<Color> color;
    };
    // Six digits mean an opaque colour, and a fourth pair gives alpha: hexadecimal 80 is 128, so
    // 128 / 255. A missing #, a count of four or seven digits, a letter past F and a trailing
    // space are each refused whole, so nothing is read in part.
    const Case cases[] = {
        {"#FF0000", Color{1, 0, 0, 1}},
        {"#00ff0080", Color{0, 1, 0, 128 / 255.0f}},
        {"#336699", Color{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
        {"#000000", Color{0, 0, 0, 1}},
        {"FF0000", std::nullopt},
        {"#FF00", std::nullopt},
        {"#FF0000F", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#FF0000 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::ui::parse_color(c.text), c.color) << '"' << c.text << '"';
}

}   // namespace
