#pragma once
// Frame pacing: frames start on a steady grid of deadlines at the target rate, and the loop
// sleeps until the next one. The frame time handed to the game is the real time elapsed.
#include <algorithm>
#include <chrono>

namespace engine::sdl {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    /// The longest frame time handed to the game (after a stall, a debugger, a drag of the window).
    static constexpr double kLongestFrame = 0.1;

    explicit FramePacer(Clock::time_point start) : previous_(start), deadline_(start) {}

    /// Call as a frame begins: the seconds since the previous frame began, within 0..kLongestFrame.
    double begin_frame(Clock::time_point now) {
        const double seconds = std::chrono::duration<double>(now - previous_).count();
        previous_ = now;
        return std::clamp(seconds, 0.0, kLongestFrame);
    }

    /// When the next frame should begin. A loop that fell more than a frame behind starts
    /// afresh from `now` rather than rushing frames out to catch up.
    Clock::time_point next_deadline(Clock::time_point now, int frames_per_second) {
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / std::max(1, frames_per_second)));
        deadline_ += period;
        if (deadline_ + period < now) deadline_ = now;
        return deadline_;
    }

private:
    Clock::time_point previous_;
    Clock::time_point deadline_;
};

}   // namespace engine::sdl
