/*
 * Picks the standard coroutine header when the library has one, and otherwise declares the same
 * names in namespace std. There the compiler finds a coroutine's promise type through the traits,
 * and a handle wraps the bare frame address that the built-ins resume, query or destroy. Handles
 * own nothing: copies share one frame, and destroying it through one leaves the others dangling.
 */
#pragma once
// The standard <coroutine>, or, with a standard library that lacks it (emscripten 3.1.6's, in
// the web build), the few pieces the engine's tasks use, over the compiler's coroutine
// built-ins (Clang looks for them in namespace std).
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <cstddef>

namespace std {

template <class Result, class... Arguments>
struct coroutine_traits {
    using promise_type = typename Result::promise_type;
};

// The default argument has to stand on this first declaration; it makes coroutine_handle<> mean
// the void form.
template <class Promise = void>
struct coroutine_handle;

template <>
struct coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(std::nullptr_t) noexcept {}
    static coroutine_handle from_address(void* address) noexcept {
        coroutine_handle handle;
        handle.frame_ = address;
        return handle;
    }
    void* address() const noexcept { return frame_; }
    explicit operator bool() const noexcept { return frame_ != nullptr; }
    // Valid only for a suspended coroutine; a null handle must be tested with operator bool first.
    bool done() const { return __builtin_coro_done(frame_); }
    void resume() const { __builtin_coro_resume(frame_); }
    void operator()() const { resume(); }
    void destroy() const { __builtin_coro_destroy(frame_); }
    friend bool operator==(coroutine_handle a, coroutine_handle b) noexcept { return a.frame_ == b.frame_; }

protected:
    void* frame_ = nullptr;
};

// Adds no data to the base, so converting to coroutine_handle<> loses only the promise's type.
template <class Promise>
struct coroutine_handle : coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(std::nullptr_t) noexcept {}
    static coroutine_handle from_address(void* address) noexcept {
        coroutine_handle handle;
        handle.frame_ = address;
        return handle;
    }
    static coroutine_handle from_promise(Promise& promise) noexcept {
        coroutine_handle handle;
        // The last argument gives the direction: true goes from promise to frame, false in
        // promise() goes back.
        handle.frame_ = __builtin_coro_promise(&promise, alignof(Promise), true);
        return handle;
    }
    Promise& promise() const { return *static_cast<Promise*>(__builtin_coro_promise(frame_, alignof(Promise), false)); }
};

struct suspend_always {
    constexpr bool await_ready() const noexcept { return false; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

struct suspend_never {
    constexpr bool await_ready() const noexcept { return true; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

}   // namespace std
#endif
