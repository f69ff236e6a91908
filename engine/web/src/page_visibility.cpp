/*
 * Times frames, and pauses sound and frames while the page is hidden. Hiding notifies the store
 * before frames stop, since its copies otherwise start from frames.
 */
#include "engine/web/page_visibility.h"

#include <algorithm>

namespace engine::web {

double FrameClock::tick(Clock::time_point now) {
    double seconds = last_ ? std::chrono::duration<double>(now - *last_).count() : 1.0 / 60;
    last_ = now;
    // With longest_ at 0.1, a gap of 3 seconds counts as 0.1.
    seconds = std::min(std::max(seconds, 0.0), longest_);
    total_ += seconds;
    return seconds;
}

void PageVisibility::set_hidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    if (hidden) {
        store_.page_hidden();
        controls_.pause_sound(true);
        controls_.pause_frames(true);
    } else {
        clock_.forget();
        controls_.pause_sound(false);
        controls_.pause_frames(false);
    }
}

}   // namespace engine::web
