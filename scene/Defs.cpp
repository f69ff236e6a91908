/*
 * Turns the definition structs into nodes of the UI tree. Each Add function creates a child of the
 * given parent through Make, which sets its name, rect and active state, then attaches the part
 * that gives the node its kind and returns the node so that the caller can go on adding to it or
 * bind handlers. AddButton builds its icon and label with AddImage and AddText, and LabelOf and
 * IconOf find those children again by name.
 */
#include "scene/Defs.h"

#include <algorithm>
#include <cassert>

namespace emblem::build {
namespace {

Node& Make(Node& parent, const std::string& name, const Rect& rect, bool active) {
    Node& node = parent.add_child(name);
    node.rect = rect;
    node.active = active;
    return node;
}

// One side of zero or less is enough to count as empty; AddButton then works out a rect of its
// own.
bool IsEmpty(const Rect& rect) { return rect.width <= 0 || rect.height <= 0; }

// The child must exist: LabelOf needs a button made with label set, IconOf one made with a
// non-empty icon.
Node& Child(Node& button, const char* name) {
    Node* child = button.find_child(name);
    assert(child && "the button was made without that child: set it in its ButtonDef");
    return *child;
}

}   // namespace

Node& AddNode(Node& parent, const NodeDef& def) { return Make(parent, def.name, def.rect, def.active); }

Node& AddContainer(Node& parent, const ContainerDef& def) {
    // A container always starts active, as its definition has no such field; a caller that wants
    // it hidden changes the returned node.
    Node& node = Make(parent, def.name, def.rect, true);
    node.layout = def.layout;
    node.clip_children = def.clip_children;
    return node;
}

Node& AddImage(Node& parent, const ImageDef& def) {
    Node& node = Make(parent, def.name, def.rect, def.active);
    node.image = engine::ui::Image{.sprite = def.sprite,
                                   .color = def.color,
                                   .enabled = true,
                                   .corner_radius = def.corner_radius,
                                   .preserve_aspect = def.preserve_aspect};
    return node;
}

Node& AddText(Node& parent, const TextDef& def) {
    Node& node = Make(parent, def.name, def.rect, def.active);
    node.text = Text{.text = def.text,
                     .color = def.color,
                     .size = def.size,
                     .align = def.align,
                     .weight = def.weight,
                     .wrap = def.wrap};
    return node;
}

Node& AddSlider(Node& parent, const SliderDef& def) {
    Node& node = Make(parent, def.name, def.rect, def.active);
    // The value is passed on as given, without being held between min and max here.
    node.slider = engine::ui::Slider{
        .value = def.value, .min = def.min, .max = def.max, .fill = def.fill, .background = def.background};
    return node;
}

Node& AddButton(Node& parent, const ButtonDef& def) {
    Node& node = Make(parent, def.name, def.rect, def.active);
    node.image = engine::ui::Image{.sprite = def.sprite, .color = def.color, .corner_radius = def.corner_radius};
    node.button = engine::ui::Button{};
    if (!def.icon.empty()) {
        Rect icon = def.icon_rect;
        if (IsEmpty(icon)) {
            // On a tile of 200 by 100 the side is 60, and the icon's corner lands at 70, 20,
            // relative to the tile.
            const float side = 0.6f * std::min(def.rect.width, def.rect.height);
            icon = Rect{(def.rect.width - side) / 2, (def.rect.height - side) / 2, side, side};
        }
        AddImage(node, {.name = "Icon", .rect = icon, .sprite = def.icon, .color = look::kIcon});
    }
    // The flag decides, not the text: a label with an empty text is still created, so that LabelOf
    // can find it and fill it later.
    if (def.label) {
        // Children are placed relative to the tile, so the whole tile starts at 0, 0 and not at
        // the button's own position.
        const Rect label = IsEmpty(def.label_rect) ? Rect{0, 0, def.rect.width, def.rect.height} : def.label_rect;
        AddText(node, {.name = "Label",
                       .rect = label,
                       .text = def.label_text,
                       .color = def.label_color,
                       .size = def.label_size,
                       .align = def.label_align,
                       .weight = def.label_weight});
    }
    return node;
}

Node& LabelOf(Node& button) { return Child(button, "Label"); }
Node& IconOf(Node& button) { return Child(button, "Icon"); }

}   // namespace emblem::build
