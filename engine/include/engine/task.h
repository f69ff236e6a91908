#pragma once
// One resumable task type for the whole game: a C++20 coroutine that runs on the main thread
// until its next wait and is resumed by the runtime in a later frame once the wait is over.
//
//   engine::Task PlayTime() {
//       for (;;) {
//           co_await engine::wait_seconds(2);
//           ...
//       }
//   }
//   start_task(PlayTime());   // from a SceneObject: runs at once up to its first wait
//
// A task is owned by the scene object that started it and dies with it. A Task that is never
// started is destroyed with its handle and never runs.
#include "engine/coroutine.h"
#include <functional>
#include <utility>

namespace engine {

class Runtime;

class [[nodiscard]] Task {
public:
    struct promise_type {
        Runtime* runtime = nullptr;
        // The wait the task is suspended on; empty means "ready at the next resume phase".
        std::function<bool()> ready_to_resume;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    /// True once the coroutine has run to its end (or when this Task holds nothing).
    bool done() const { return !handle_ || handle_.done(); }
    bool valid() const { return static_cast<bool>(handle_); }

    /// Gives up ownership of the coroutine frame (used by the runtime).
    Handle release() { return std::exchange(handle_, {}); }

private:
    explicit Task(Handle handle) : handle_(handle) {}
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    // Builds the wake-up test once the runtime (and so the clock) is known.
    std::function<std::function<bool()>(Runtime&)> make_condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle);
    void await_resume() const noexcept {}
};
}   // namespace detail

/// Suspends until at least `seconds` of frame time have passed (resumed in a later frame).
detail::WaitAwaiter wait_seconds(double seconds);
/// Suspends until `condition` holds; it is tested once per frame, first in the next frame.
// NOTE: never write a capturing lambda inside the co_await expression itself: GCC 12 destroys
// that temporary twice when the waiting task is dropped. Make the awaiter in a plain function
// (as http's wait_for does) or keep the condition in a named local.
detail::WaitAwaiter wait_until(std::function<bool()> condition);
/// Suspends until the next frame.
detail::WaitAwaiter next_frame();

}   // namespace engine
