#pragma once
// Pointer input on the canvas: a press and release without much movement is a tap on the
// control under it; a drag or the mouse wheel scrolls the scrolling container under it.
// Positions are canvas pixels (see Viewport::to_canvas); times are the platform's event times
// in seconds.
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
    /// A tap this soon (seconds) after a tap that started a slide, landing on a screen that is
    /// still sliding, is the second half of a double tap and is dropped.
    static constexpr double kDoubleTapWindow = 0.3;

    explicit Pointer(ui::Rect canvas) : canvas_(canvas) {}
    /// The canvas the taps are laid out on: the one the last frame was drawn on.
    void set_canvas(ui::Rect canvas) { canvas_ = canvas; }

    void press(ui::Node& root, float x, float y);
    void move(ui::Node& root, float x, float y);
    /// Ends a press at time `seconds`; queues a tap at this point unless the pointer dragged.
    void release(float x, float y, double seconds);
    /// Scrolls the container under the point; positive notches scroll the content up.
    void wheel(ui::Node& root, float x, float y, float notches);

    /// Delivers the queued taps through ui::hit_test and ui::tap, at once: during a slide a
    /// tap reaches what will be under it once everything is in its final place. A tap that
    /// lands on a screen still sliding, within kDoubleTapWindow of the tap that started the
    /// slide, is dropped. Returns the number of taps delivered.
    int deliver(ui::Node& root, const anim::Animators& animators);
    std::size_t pending_taps() const { return taps_.size(); }

    /// How far a scrolling container's content may scroll (0 when it fits).
    static float max_scroll(const ui::Node& container);

private:
    struct Tap {
        float x, y;
        double seconds;
    };
    void scroll_to(ui::Node& container, float scroll_y);

    ui::Rect canvas_;
    std::vector<Tap> taps_;
    bool pressed_ = false;
    bool dragging_ = false;
    float press_x_ = 0, press_y_ = 0;
    float press_scroll_ = 0;
    ui::NodeRef scrolled_;
    double slide_tap_seconds_ = -1;   // when the last tap that started a slide was made; -1: none
};

/// The topmost shown scrolling container under the point, or nullptr.
ui::Node* scroll_target(ui::Node& root, float x, float y);

}   // namespace engine::sdl
