#pragma once
// What one frame draws, as a flat list in painting order, built from the UI tree. The list is
// compact and comparable: two frames with equal lists look the same, so the window skips
// drawing and presenting a frame whose list equals the previous one.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui.h"

namespace engine::sdl {

struct DrawItem {
    enum class Kind : unsigned char { Fill, Picture, Text };
    Kind kind = Kind::Fill;
    ui::Rect rect;   // canvas pixels
    ui::Color color;
    int clip = -1;             // index into DrawList::clips; -1: the whole canvas
    float corner_radius = 0;   // fills and pictures
    bool preserve_aspect = true;
    std::string content;                 // the sprite name of a picture, the string of a text
    std::uint64_t picture_version = 0;   // a picture held in memory: which one (see Sprites)
    float text_size = 0;
    ui::Text::Align align = ui::Text::Align::Center;
    ui::Text::Weight weight = ui::Text::Weight::Regular;
    bool wrap = false;

    friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

struct DrawList {
    std::vector<DrawItem> items;
    std::vector<ui::Rect> clips;   // already intersected with their outer clips and the canvas

    void clear() {
        items.clear();
        clips.clear();
    }
    friend bool operator==(const DrawList&, const DrawList&) = default;
};

/// Fills `out` with what `root` draws on a canvas of `canvas` (placed rects must be current:
/// see ui::update_layout). Hidden objects and their children, disabled and fully transparent
/// images, empty texts and anything entirely outside the canvas or its clip are left out; an
/// opaque fill that covers the whole canvas drops everything painted before it.
void build_draw_list(const ui::Node& root, ui::Rect canvas, DrawList& out);

/// The intersection of two rects (zero-sized when they do not overlap).
ui::Rect intersect(const ui::Rect& a, const ui::Rect& b);
inline bool is_empty(const ui::Rect& r) { return r.width <= 0 || r.height <= 0; }

}   // namespace engine::sdl
