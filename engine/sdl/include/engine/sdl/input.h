#pragma once
// Pointer input on the canvas: a press and release without much movement is a tap on the
// control under it; a drag or the mouse wheel scrolls the scrolling container under it.
// Positions are canvas pixels (see Viewport::to_canvas).
#include <vector>

#include "engine/anim.h"
#include "engine/ui.h"

namespace engine::sdl {

class Pointer {
public:
    /// Movement (canvas pixels) past which a press becomes a drag instead of a tap.
    static constexpr float kDragThreshold = 24;
    /// Canvas pixels scrolled per notch of the mouse wheel.
    static constexpr float kWheelStep = 120;
    /// Longest time (seconds) a tap waits for the slides to end.

    explicit Pointer(ui::Rect canvas) : canvas_(canvas) {}

    void press(ui::Node& root, float x, float y);
    void move(ui::Node& root, float x, float y);
    /// Ends a press; queues a tap at this point unless the pointer dragged.
    void release(float x, float y);
    /// Scrolls the container under the point; positive notches scroll the content up.
    void wheel(ui::Node& root, float x, float y, float notches);

    /// Delivers the queued taps through ui::hit_test and ui::tap, at once: during a slide a
    /// tap reaches what will be under it once everything is in its final place.
    /// Returns the number of taps delivered.
    int deliver(ui::Node& root, const anim::Animators& animators);
    std::size_t pending_taps() const { return taps_.size(); }

    /// How far a scrolling container's content may scroll (0 when it fits).
    static float max_scroll(const ui::Node& container);

private:
    struct Tap {
        float x, y;
    };
    void scroll_to(ui::Node& container, float scroll_y);

    ui::Rect canvas_;
    std::vector<Tap> taps_;
    bool pressed_ = false;
    bool dragging_ = false;
    float press_x_ = 0, press_y_ = 0;
    float press_scroll_ = 0;
    ui::NodeRef scrolled_;
};

/// The topmost shown scrolling container under the point, or nullptr.
ui::Node* scroll_target(ui::Node& root, float x, float y);

} // namespace engine::sdl
