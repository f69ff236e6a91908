#include "engine/sdl/input.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine::sdl {

namespace {
ui::Node* find_scrolling(ui::Node& node, float x, float y) {
    if (!node.active) return nullptr;
    const bool inside = node.placed.contains(x, y);
    if (!node.clip_children || inside) {
        const auto& children = node.children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (ui::Node* found = find_scrolling(**child, x, y)) return found;
        }
    }
    return node.layout.scrolls && inside ? &node : nullptr;
}
}   // namespace

ui::Node* scroll_target(ui::Node& root, float x, float y) {
    return root.active_in_hierarchy() ? find_scrolling(root, x, y) : nullptr;
}

float Pointer::max_scroll(const ui::Node& container) {
    // Placed rects already include the current scroll: undo it to measure the content.
    const float top = container.placed.y - container.scroll_y;
    float bottom = 0;
    for (const auto& child : container.children()) {
        if (child->active) bottom = std::max(bottom, child->placed.y - child->offset_y + child->placed.height - top);
    }
    if (bottom > 0) bottom += container.layout.padding;
    return std::max(0.0f, bottom - container.placed.height);
}

void Pointer::scroll_to(ui::Node& container, float scroll_y) {
    container.scroll_y = std::clamp(scroll_y, 0.0f, max_scroll(container));
}

void Pointer::press(ui::Node& root, float x, float y) {
    pressed_ = true;
    dragging_ = false;
    press_x_ = x;
    press_y_ = y;
    ui::update_layout(root, canvas_);
    ui::Node* target = scroll_target(root, x, y);
    scrolled_ = target ? target->ref() : ui::NodeRef();
    press_scroll_ = target ? target->scroll_y : 0;
}

void Pointer::move(ui::Node& root, float x, float y) {
    if (!pressed_) return;
    if (!dragging_ && std::hypot(x - press_x_, y - press_y_) > kDragThreshold) dragging_ = true;
    ui::Node* container = scrolled_.get();
    if (!dragging_ || !container) return;
    ui::update_layout(root, canvas_);
    scroll_to(*container, press_scroll_ - (y - press_y_));
}

void Pointer::release(float x, float y, double seconds) {
    if (!pressed_) return;
    pressed_ = false;
    if (!dragging_) taps_.push_back({x, y, seconds});
    dragging_ = false;
}

void Pointer::wheel(ui::Node& root, float x, float y, float notches) {
    ui::update_layout(root, canvas_);
    if (ui::Node* container = scroll_target(root, x, y))
        scroll_to(*container, container->scroll_y - notches * kWheelStep);
}

int Pointer::deliver(ui::Node& root, const anim::Animators& animators) {
    if (taps_.empty()) return 0;
    int delivered = 0;
    // Each tap is hit-tested with every screen where its slide ends, so a tap during a slide
    // reaches what will be under the finger; a tap that starts a slide moves that end too.
    for (const Tap& tap : std::exchange(taps_, {})) {
        ui::Node* target = nullptr;
        ui::Rect resting;
        animators.at_rest([&] {
            ui::update_layout(root, canvas_);
            target = ui::hit_test(root, tap.x, tap.y);
            if (target) resting = target->placed;
        });
        ui::update_layout(root, canvas_);
        if (!target) continue;
        // A control that is not yet where it will rest is on a screen still sliding in: right
        // after the tap that started the slide, this is the second tap of a double tap (a
        // double tap on a level's play button opens the level, not also a logo).
        const bool sliding = !(target->placed == resting);
        if (sliding && slide_tap_seconds_ >= 0 && tap.seconds - slide_tap_seconds_ <= kDoubleTapWindow) continue;
        const bool was_busy = animators.busy();
        if (ui::tap(*target) == ui::TapResult::Handled) {
            ++delivered;
            if (!was_busy && animators.busy()) slide_tap_seconds_ = tap.seconds;
        }
    }
    ui::update_layout(root, canvas_);
    return delivered;
}

}   // namespace engine::sdl
