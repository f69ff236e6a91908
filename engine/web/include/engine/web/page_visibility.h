#pragma once
// The page shown and hidden (another tab, the home screen, the phone locked), and the game's
// clock: time stands still while the page is hidden, and a frame after a stall moves it by a
// bounded step.
#include <chrono>
#include <optional>

#include "engine/web/store_copies.h"

namespace engine::web {

/// What a change of visibility asks of the page.
class PageControls {
public:
    virtual ~PageControls() = default;
    /// Suspends or resumes the page's sound.
    virtual void pause_sound(bool paused) = 0;
    /// Stops or restarts the frames the browser hands to the game.
    virtual void pause_frames(bool paused) = 0;
};

/// Seconds of game time per frame, from the wall clock.
class FrameClock {
public:
    using Clock = std::chrono::steady_clock;

    /// `longest`: the most one frame moves time (a slow device, a debugger).
    explicit FrameClock(double longest = 0.1) : longest_(longest) {}

    /// A frame at `now`: the seconds it moves the game by, between 0 and `longest`. The first
    /// frame, and the first after forget(), moves it by one display refresh (1/60 s).
    double tick(Clock::time_point now);
    /// The page was hidden: the time until the next frame does not count.
    void forget() { last_.reset(); }
    /// Game time since the first frame.
    double now() const { return total_; }

private:
    double longest_;
    std::optional<Clock::time_point> last_;
    double total_ = 0;
};

class PageVisibility {
public:
    PageVisibility(PageControls& controls, StoreCopies& store, FrameClock& clock)
        : controls_(controls), store_(store), clock_(clock) {}

    /// The page was hidden (true) or shown again (false). The browser may end a hidden page
    /// without a word, so hiding copies the store's changes at once.
    void set_hidden(bool hidden);
    bool hidden() const { return hidden_; }

private:
    PageControls& controls_;
    StoreCopies& store_;
    FrameClock& clock_;
    bool hidden_ = false;
};

}   // namespace engine::web
