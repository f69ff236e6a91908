/*
 * Holds the tree of screen objects and the operations on it: building, searching, copying,
 * destroying and tapping, plus reading hex colours. A parent owns its children through unique_ptr,
 * while parent_ is a plain back pointer that add_child and the destroy functions keep in step.
 * Destroyed subtrees move to a shared graveyard that collect_destroyed empties, so that call
 * belongs where no handler is still running. A tap climbs to the root, asks top_modal which layer
 * takes input, then runs the button's handlers.
 */
#include "engine/ui.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace engine::ui {

namespace {
// Destroyed objects wait here until the end of the frame, so code that is still running on
// them (a click handler destroying its own button) finishes on live memory.
std::vector<std::unique_ptr<Node>>& graveyard() {
    static std::vector<std::unique_ptr<Node>> dead;
    return dead;
}

// Counts images depth first, a node before its children. `remaining` is one counter shared by the
// whole recursion: with images on A, its child B and A's sibling C, a start of 2 drops to 1 at A,
// 0 at B, and C is returned.
Node* find_image(Node& node, int& remaining) {
    if (node.image) {
        if (remaining == 0) return &node;
        --remaining;
    }
    for (const auto& child : node.children()) {
        if (Node* found = find_image(*child, remaining)) return found;
    }
    return nullptr;
}
}   // namespace

Node* NodeRef::operator->() const {
    Node* node = get();
    assert(node && "NodeRef used after its object was destroyed (or it never named one)");
    return node;
}

Node& NodeRef::operator*() const { return *operator->(); }

Node::Node(std::string name) : name(std::move(name)), life_(std::make_shared<detail::Life>(detail::Life{this})) {}

Node::~Node() { life_->node = nullptr; }

// Children are held by pointer, so the returned reference survives later growth of children_.
Node& Node::add_child(std::unique_ptr<Node> child) {
    assert(child && "add_child needs an object");
    assert(!child->parent_ && "add_child: the object already has a parent");
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

Node& Node::add_child(std::string child_name) { return add_child(std::make_unique<Node>(std::move(child_name))); }

// Looks at direct children only; among equal names the earliest added wins.
Node* Node::find_child(std::string_view child_name) const {
    for (const auto& child : children_) {
        if (child->name == child_name) return child.get();
    }
    return nullptr;
}

bool Node::active_in_hierarchy() const {
    for (const Node* node = this; node; node = node->parent_) {
        if (!node->active) return false;
    }
    return true;
}

Node* Node::node_of_image_at(int n) {
    if (n < 0) return nullptr;
    return find_image(*this, n);
}

Image* Node::image_at(int n) {
    Node* node = node_of_image_at(n);
    return node ? &*node->image : nullptr;
}

Text* Node::first_text() {
    if (text) return &*text;
    for (const auto& child : children_) {
        if (Text* found = child->first_text()) return found;
    }
    return nullptr;
}

// The constructor gives each copy a Life block of its own, so a NodeRef to the original never
// leads to the copy. The result has no parent until add_child.
std::unique_ptr<Node> clone(const Node& original) {
    auto copy = std::make_unique<Node>(original.name);
    copy->active = original.active;
    copy->rect = original.rect;
    copy->layout = original.layout;
    copy->offset_x = original.offset_x;
    copy->offset_y = original.offset_y;
    copy->scroll_y = original.scroll_y;
    copy->clip_children = original.clip_children;
    copy->image = original.image;
    copy->text = original.text;
    copy->slider = original.slider;
    copy->button = original.button;
    copy->modal = original.modal;
    copy->placed = original.placed;
    for (const auto& child : original.children_) copy->add_child(clone(*child));
    return copy;
}

// The copy is complete before the container's list grows, so the container may be the original
// itself or lie inside it.
Node& instantiate(const Node& original, Node& container) { return container.add_child(clone(original)); }

// Both functions below blank the Life block of every object they destroy: the block is shared
// with each NodeRef, so the references read as no object at once, while the memory itself
// stays in the graveyard until collect_destroyed().
void destroy_children(Node& container) {
    auto mark = [](auto& self, Node& node) -> void {
        node.life_->node = nullptr;
        for (const auto& child : node.children_) self(self, *child);
    };
    auto& dead = graveyard();
    for (auto& child : container.children_) {
        mark(mark, *child);
        child->parent_ = nullptr;
        dead.push_back(std::move(child));
    }
    container.children_.clear();
}

void destroy(Node& node) {
    assert(node.parent_ && "destroy: the object has no parent (a root, or already destroyed)");
    if (!node.parent_) return;
    auto mark = [](auto& self, Node& target) -> void {
        target.life_->node = nullptr;
        for (const auto& child : target.children_) self(self, *child);
    };
    auto& siblings = node.parent_->children_;
    auto found =
        std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) { return child.get() == &node; });
    assert(found != siblings.end() && "destroy: the object is not among its parent's children");
    if (found == siblings.end()) return;
    // Ownership leaves the slot first; erasing a slot that still owned the node would free it
    // while its own handler may be running.
    std::unique_ptr<Node> owned = std::move(*found);
    siblings.erase(found);
    owned->parent_ = nullptr;
    mark(mark, *owned);
    graveyard().push_back(std::move(owned));
}

// Nodes destroyed by those destructors land in the emptied graveyard and wait for the next call.
void collect_destroyed() {
    // Freeing may run handler destructors; take the list first so nothing is added mid-way.
    auto dead = std::exchange(graveyard(), {});
    dead.clear();
}

namespace {
// Later children are tried first and descendants before the node itself, so a modal nested in
// another modal wins. An inactive node hides its whole subtree from the search.
Node* top_modal_below(Node& node) {
    if (!node.active) return nullptr;
    const auto& children = node.children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (Node* found = top_modal_below(**child)) return found;
    }
    return node.modal ? &node : nullptr;
}
}   // namespace

Node* top_modal(Node& root) { return root.active_in_hierarchy() ? top_modal_below(root) : nullptr; }

// A node counts as within itself, so a modal that is also a button can be tapped.
bool is_within(const Node& node, const Node& ancestor) {
    for (const Node* at = &node; at; at = at->parent()) {
        if (at == &ancestor) return true;
    }
    return false;
}

// Handled means the tap was accepted, even when the button has no handlers.
TapResult tap(Node& node) {
    if (!node.button || !node.button->interactable || !node.active_in_hierarchy()) return TapResult::Ignored;
    Node* root = &node;
    while (root->parent()) root = root->parent();
    if (Node* layer = top_modal(*root); layer && !is_within(node, *layer)) return TapResult::Ignored;
    // NOTE: a handler may destroy this very button (or replace its handlers); the copy keeps
    // the list being walked alive and unchanged.
    const std::vector<std::function<void()>> handlers = node.button->on_click;
    for (const auto& handler : handlers) {
        // Calling an empty std::function would throw.
        if (handler) handler();
    }
    return TapResult::Handled;
}

// "#FF8000" gives 1, 128/255 (about 0.502), 0 and the default alpha 1; nine characters supply
// alpha too.
std::optional<Color> parse_color(std::string_view hex) {
    // The length test comes first, so front() is never called on empty text.
    if ((hex.size() != 7 && hex.size() != 9) || hex.front() != '#') return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i * 2 + 1 < hex.size(); ++i) {
        const int high = digit(hex[1 + i * 2]);
        const int low = digit(hex[2 + i * 2]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

}   // namespace engine::ui
