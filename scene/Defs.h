#pragma once
// Definitions with defaults for the kinds of UI object the scene is made of. Fill in what
// differs from the default, then add the definition to a parent:
//
//   Node& title = AddText(card, {.name = "Title", .rect = {0, 40, 940, 100}, .size = look::kTitleSize});
//
// Rects are relative to the parent's top-left corner (a container with a layout places its
// children itself and only reads their sizes).
#include <string>

#include "engine/ui.h"
#include "scene/Look.h"

namespace emblem::build {

using engine::ui::Color;
using engine::ui::Layout;
using engine::ui::Node;
using engine::ui::Rect;
using engine::ui::Text;

/// A plain object: a group, or a full-canvas layer.
struct NodeDef {
    std::string name = {};
    Rect rect = {};
    bool active = true;
};

/// An object that lays its children out (rows of slots, the pool, grids, block lists).
struct ContainerDef {
    std::string name = {};
    Rect rect = {};
    Layout layout = {};
    bool clip_children = false;
};

struct ImageDef {
    std::string name = {};
    Rect rect = {};
    std::string sprite = {};   // empty: a plain coloured (rounded) rectangle
    Color color = engine::ui::kWhite;
    float corner_radius = 0;
    bool preserve_aspect = true;
    bool active = true;
};

struct TextDef {
    std::string name = {};
    Rect rect = {};
    std::string text = {};
    Color color = look::kText;
    float size = look::kBodySize;
    Text::Align align = Text::Align::Center;
    Text::Weight weight = Text::Weight::Regular;
    bool wrap = false;
    bool active = true;
};

struct SliderDef {
    std::string name = {};
    Rect rect = {};
    float value = 0, min = 0, max = 1;
    Color fill = look::kBarFill;
    Color background = look::kBarTrack;
    bool active = true;
};

/// A tappable tile: its own image is the tile; an optional icon (child "Icon") and an optional
/// label (child "Label") sit on it. Handlers are bound afterwards.
struct ButtonDef {
    std::string name = {};
    Rect rect = {};
    Color color = look::kAccent;
    float corner_radius = look::kButtonRadius;
    std::string sprite = {};   // the tile's own sprite, usually none
    std::string icon = {};     // sprite of the "Icon" child; empty: no icon
    Rect icon_rect = {};       // empty: a centred square of 60% of the tile's short side
    bool label = false;        // makes a "Label" child (its text may be filled later)
    std::string label_text = {};
    Rect label_rect = {};   // empty: the whole tile
    Color label_color = look::kTextOnAccent;
    float label_size = look::kButtonTextSize;
    Text::Weight label_weight = Text::Weight::Bold;
    Text::Align label_align = Text::Align::Center;
    bool active = true;
};

Node& AddNode(Node& parent, const NodeDef& def);
Node& AddContainer(Node& parent, const ContainerDef& def);
Node& AddImage(Node& parent, const ImageDef& def);
Node& AddText(Node& parent, const TextDef& def);
Node& AddSlider(Node& parent, const SliderDef& def);
Node& AddButton(Node& parent, const ButtonDef& def);

/// The "Label" and "Icon" children that AddButton makes.
Node& LabelOf(Node& button);
Node& IconOf(Node& button);

/// The rect of a `width` x `height` box centred horizontally in a parent `parent_width` wide.
constexpr Rect CentredX(float parent_width, float y, float width, float height) {
    return Rect{(parent_width - width) / 2, y, width, height};
}

}   // namespace emblem::build
