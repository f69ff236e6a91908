/*
 * Flattens a tree of placed nodes into a list of fills, pictures and texts in painting order, a
 * parent's items before those of its children. The entry function empties the clip table, lets the
 * builder walk the tree depth first, then cuts the list to the number of items written. Items name
 * their clip by its index in that table, with -1 for the canvas itself. Positions are read from
 * the nodes as they stand, so the layout has to be up to date first.
 */
#include "engine/sdl/draw_list.h"

#include <algorithm>

namespace engine::sdl {

// Rects that don't meet give a zero size, not a negative one: x 0 width 10 against x 20 width 5
// has left 20 and right 10, so the width becomes 0.
ui::Rect intersect(const ui::Rect& a, const ui::Rect& b) {
    const float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

namespace {

// Shared edges count as covered, and the comparison is exact, with no tolerance for rounding.
bool covers(const ui::Rect& outer, const ui::Rect& inner) {
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
           outer.y + outer.height >= inner.y + inner.height;
}

// Items are written over the list's previous ones: their strings keep their memory, so a
// frame like the previous one is listed without allocating.
struct Builder {
    ui::Rect canvas;
    DrawList& out;
    std::size_t count = 0;

    // The slot may still hold an item of the previous frame, so the fields that only some kinds
    // set are put back to their defaults here. Kind, rect and color are not reset: each caller has
    // to set them.
    DrawItem& next() {
        if (count == out.items.size()) out.items.emplace_back();
        DrawItem& item = out.items[count++];
        item.clip = -1;
        item.corner_radius = 0;
        item.preserve_aspect = true;
        item.content.clear();
        item.picture_version = 0;
        item.text_size = 0;
        item.align = ui::Text::Align::Center;
        item.weight = ui::Text::Weight::Regular;
        item.wrap = false;
        return item;
    }

    void add_fill(const ui::Rect& rect, ui::Color color, float radius, int clip, const ui::Rect& clip_rect) {
        if (color.a <= 0 || is_empty(intersect(rect, clip_rect))) return;
        // Everything under an opaque full-canvas fill is hidden: screens each paint their own
        // background, so this keeps one full-screen fill per frame instead of several.
        if (color.a >= 1 && radius <= 0 && covers(rect, canvas) && covers(clip_rect, canvas)) count = 0;
        // Setting the count to zero only rewinds, and the old slots are written over from the
        // first. The clips stay in their table, so the indices held by the walk remain valid.
        DrawItem& item = next();
        item.kind = DrawItem::Kind::Fill;
        item.rect = rect;
        item.color = color;
        item.clip = clip;
        item.corner_radius = radius;
    }

    // An inactive node hides its whole subtree. One outside the clip only loses its own items: its
    // children are still visited, since they may be placed beyond its rect.
    void add_node(const ui::Node& node, int clip, const ui::Rect& clip_rect) {
        if (!node.active) return;
        const ui::Rect& rect = node.placed;
        const bool visible = !is_empty(intersect(rect, clip_rect));

        if (visible && node.image && node.image->enabled && node.image->color.a > 0) {
            const ui::Image& image = *node.image;
            if (image.sprite.empty()) {
                add_fill(rect, image.color, image.corner_radius, clip, clip_rect);
            } else {
                DrawItem& item = next();
                item.kind = DrawItem::Kind::Picture;
                item.rect = rect;
                item.color = image.color;
                item.clip = clip;
                item.corner_radius = image.corner_radius;
                item.preserve_aspect = image.preserve_aspect;
                item.content = image.sprite;
            }
        }
        if (visible && node.slider) {
            const ui::Slider& slider = *node.slider;
            const float radius = rect.height / 2;
            add_fill(rect, slider.background, radius, clip, clip_rect);
            const float span = slider.max - slider.min;
            // An empty or reversed range counts as 0, which avoids a division by zero and draws
            // the background alone.
            const float fraction = span > 0 ? std::clamp((slider.value - slider.min) / span, 0.0f, 1.0f) : 0.0f;
            if (fraction > 0) {
                // A sliver narrower than the bar is high would lose its rounded ends.
                ui::Rect filled = rect;
                // A bar 200 wide and 20 high at 0.05 would fill 10, which is raised to 20. The
                // inner minimum keeps the fill inside a bar that is narrower than it is high.
                filled.width = std::max(rect.width * fraction, std::min(rect.width, rect.height));
                add_fill(filled, slider.fill, radius, clip, clip_rect);
            }
        }
        if (visible && node.text && !node.text->text.empty() && node.text->color.a > 0) {
            const ui::Text& text = *node.text;
            DrawItem& item = next();
            item.kind = DrawItem::Kind::Text;
            item.rect = rect;
            item.color = text.color;
            item.clip = clip;
            item.content = text.text;
            item.text_size = text.size;
            item.align = text.align;
            item.weight = text.weight;
            item.wrap = text.wrap;
        }

        if (node.children().empty()) return;
        int child_clip = clip;
        ui::Rect child_clip_rect = clip_rect;
        if (node.clip_children) {
            // Clips nest: the new one is cut by the one around it, so an item needs just one
            // index.
            child_clip_rect = intersect(clip_rect, rect);
            if (is_empty(child_clip_rect)) return;
            out.clips.push_back(child_clip_rect);
            child_clip = static_cast<int>(out.clips.size()) - 1;
        }
        for (const auto& child : node.children()) add_node(*child, child_clip, child_clip_rect);
    }
};

}   // namespace

void build_draw_list(const ui::Node& root, ui::Rect canvas, DrawList& out) {
    out.clips.clear();
    Builder builder{canvas, out};
    builder.add_node(root, -1, canvas);
    // Runs after the walk, which reuses the old items. If the last frame had 40 and this one 25,
    // the 15 left over go here.
    out.items.resize(builder.count);
}

}   // namespace engine::sdl
