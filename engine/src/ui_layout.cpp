#include <algorithm>

#include "engine/ui.h"

namespace engine::ui {

namespace {
Rect at(float x, float y, float width, float height, const Node& node) {
    return Rect{x + node.offset_x, y + node.offset_y, width, height};
}

// `spare`: how much taller than its own rect the container was placed (0 unless it spans a
// canvas taller than the reference).
void place_children(Node& container, float spare) {
    const Rect& area = container.placed;
    const Layout& layout = container.layout;
    const auto& children = container.children();
    // Every kind scrolls the same way; scroll_y stays 0 in containers that do not scroll.
    const float top = area.y - container.scroll_y;

    switch (layout.kind) {
    case Layout::Kind::None:
        for (const auto& child : children) {
            const Rect& own = child->rect;
            Anchor anchor = child->anchor;
            if (own.y == 0 && own.height > 0 && own.height >= container.rect.height) anchor = Anchor::Stretch;
            const float shift = anchor == Anchor::Center ? spare / 2 : anchor == Anchor::Bottom ? spare : 0;
            const float grow = anchor == Anchor::Stretch ? spare : 0;
            child->placed = at(area.x + own.x, top + own.y + shift, own.width, own.height + grow, *child);
        }
        break;
    case Layout::Kind::Row: {
        float total = 0;
        for (const auto& child : children) total += child->rect.width;
        if (!children.empty()) total += layout.spacing * static_cast<float>(children.size() - 1);
        float x = area.x + (area.width - total) / 2;
        for (const auto& child : children) {
            const Rect& own = child->rect;
            child->placed = at(x, top + (area.height - own.height) / 2, own.width, own.height, *child);
            x += own.width + layout.spacing;
        }
        break;
    }
    case Layout::Kind::Column: {
        float y = top + layout.padding;
        for (const auto& child : children) {
            const Rect& own = child->rect;
            child->placed = at(area.x + (area.width - own.width) / 2, y, own.width, own.height, *child);
            y += own.height + layout.spacing;
        }
        break;
    }
    case Layout::Kind::Grid: {
        const int columns = std::max(1, layout.columns);
        // A grid with fewer children than columns centres the cells it has.
        const int used = std::min<int>(columns, static_cast<int>(children.size()));
        const float step_x = layout.cell_width + layout.spacing;
        const float step_y = layout.cell_height + layout.spacing;
        const float group = static_cast<float>(used) * step_x - (used > 0 ? layout.spacing : 0);
        const float left = area.x + (area.width - group) / 2;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const int column = static_cast<int>(i) % columns;
            const int row = static_cast<int>(i) / columns;
            children[i]->placed =
                at(left + static_cast<float>(column) * step_x, top + layout.padding + static_cast<float>(row) * step_y,
                   layout.cell_width, layout.cell_height, *children[i]);
        }
        break;
    }
    }
    // Hidden children are placed too: it is cheap and keeps their rects current for when
    // they are shown again.
    // Only a stretched child of a container without a layout is taller than its own rect.
    for (const auto& child : children) {
        const bool grown = layout.kind == Layout::Kind::None && child->placed.height > child->rect.height;
        place_children(*child, grown ? child->placed.height - child->rect.height : 0);
    }
}

Node* hit(Node& node, float x, float y) {
    if (!node.active) return nullptr;
    if (!node.clip_children || node.placed.contains(x, y)) {
        const auto& children = node.children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (Node* found = hit(**child, x, y)) return found;
        }
    }
    if (node.button && node.button->interactable && node.placed.contains(x, y)) return &node;
    return nullptr;
}
}   // namespace

void update_layout(Node& root, Rect area) {
    root.placed = at(area.x, area.y, area.width, area.height, root);
    place_children(root, root.rect.height > 0 ? std::max(0.0f, area.height - root.rect.height) : 0);
}

Node* hit_test(Node& root, float x, float y) {
    if (!root.active_in_hierarchy()) return nullptr;
    if (Node* layer = top_modal(root)) return hit(*layer, x, y);
    return hit(root, x, y);
}

}   // namespace engine::ui
