#include "alsa_messages.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace engine::sdl::detail {

namespace {

// The messages outlive everything: libasound may call its handler from SDL's audio thread.
struct Kept {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<bool> waiting{false};   // spares the game's frames the lock when there is nothing
};
Kept& kept() {
    static Kept* instance = new Kept();   // never destroyed: a late message must not find it gone
    return *instance;
}

extern "C" void keep_alsa_message(const char* file, int line, const char* function, int error, const char* format,
                                  ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message = std::string("ALSA: ") + text;
    if (error != 0) message += std::string(": ") + std::strerror(error < 0 ? -error : error);
    (void)file, (void)line, (void)function;
    Kept& sink = kept();
    std::lock_guard lock(sink.mutex);
    if (sink.lines.size() < 64) sink.lines.push_back(std::move(message));
    sink.waiting.store(true, std::memory_order_release);
}

}   // namespace

#ifdef __EMSCRIPTEN__
void route_alsa_messages() {}   // a browser has no ALSA
#else
void route_alsa_messages() {
    static std::once_flag once;
    std::call_once(once, [] {
        // SDL loads libasound itself, by the same name, later: the handler set here holds for
        // it too. The library stays loaded so that the handler does.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto* set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set_handler(&keep_alsa_message);
    });
}
#endif

std::vector<std::string> take_alsa_messages() {
    Kept& sink = kept();
    if (!sink.waiting.load(std::memory_order_acquire)) return {};
    std::lock_guard lock(sink.mutex);
    sink.waiting.store(false, std::memory_order_relaxed);
    return std::exchange(sink.lines, {});
}

}   // namespace engine::sdl::detail
