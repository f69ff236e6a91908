#include "engine/task.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/runtime.h"

namespace engine {

namespace {
// Waits never succeed in the frame that created them: a task started (or resumed) during
// frame N first looks at its wait in frame N + 1.
std::function<bool()> from_next_frame(Runtime& runtime, std::function<bool()> test) {
    const std::int64_t created = runtime.frame_count();
    return [&runtime, created, test = std::move(test)] { return runtime.frame_count() > created && test(); };
}

// NOTE: frame times are sums of 1/90 s steps, which drift by a few ulps; without a tolerance
// a 2-second wait would slip to frame 181.
constexpr double kTimeTolerance = 1e-6;
}   // namespace

void Task::promise_type::unhandled_exception() noexcept {
    // The game does not use exceptions; one escaping a task is a defect, so stop loudly.
    try {
        throw;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "emblem: a task raised an exception: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "emblem: a task raised an exception\n");
    }
    std::abort();
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

namespace detail {
void WaitAwaiter::await_suspend(Task::Handle handle) {
    Runtime* runtime = handle.promise().runtime;
    assert(runtime && "a task waits before it was started with start_task");
    handle.promise().ready_to_resume = from_next_frame(*runtime, make_condition(*runtime));
}
}   // namespace detail

detail::WaitAwaiter wait_seconds(double seconds) {
    return {[seconds](Runtime& runtime) -> std::function<bool()> {
        const double end = runtime.time() + seconds;
        return [&runtime, end] { return runtime.time() >= end - kTimeTolerance; };
    }};
}

detail::WaitAwaiter wait_until(std::function<bool()> condition) {
    assert(condition && "wait_until needs a condition");
    return {[condition = std::move(condition)](Runtime&) { return condition; }};
}

detail::WaitAwaiter next_frame() {
    return {[](Runtime&) -> std::function<bool()> { return [] { return true; }; }};
}

}   // namespace engine
