/*
 * Gives the device its vibrator and its reduced-motion setting, from the browser under Emscripten
 * and from SDL haptics and an environment variable elsewhere. On the desktop,
 * install_device_feel() opens a rumble device into the shared haptic pointer, and the vibrator
 * plays through it until remove_device_feel() takes both away.
 */
#include "engine/sdl/vibration.h"

#include <SDL.h>

#include <cstdlib>
#include <string_view>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine::sdl {
namespace {

#ifdef __EMSCRIPTEN__
EM_JS(void, browser_vibrate, (int milliseconds), {
    if (navigator.vibrate) navigator.vibrate(milliseconds);
});
// A browser without matchMedia counts as not asking for less motion.
EM_JS(int, browser_reduces_motion, (),
      { return window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches ? 1 : 0; });
#else
SDL_Haptic* haptic = nullptr;

// The desktop's wish for less motion, read from EMBLEM_REDUCED_MOTION (1 asks for less): asking
// the desktop itself would start a process at every launch.
bool desktop_reduces_motion() {
    const char* value = std::getenv("EMBLEM_REDUCED_MOTION");
    return value && std::string_view(value) == "1";
}
#endif

}   // namespace

void install_device_feel(Device& device) {
#ifdef __EMSCRIPTEN__
    device.set_vibrator([](int milliseconds) { browser_vibrate(milliseconds); });
    device.set_reduced_motion(browser_reduces_motion() != 0);
#else
    device.set_reduced_motion(desktop_reduces_motion());
    if (!haptic && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
        // Keeps the first device that supports rumble and initialises it. One that fails is closed
        // and the pointer goes back to null, which lets the search go on.
        for (int i = 0; i < SDL_NumHaptics() && !haptic; ++i) {
            haptic = SDL_HapticOpen(i);
            if (haptic && (SDL_HapticRumbleSupported(haptic) != SDL_TRUE || SDL_HapticRumbleInit(haptic) != 0)) {
                SDL_HapticClose(haptic);
                haptic = nullptr;
            }
        }
    }
    if (haptic) {
        device.set_vibrator([](int milliseconds) {
            if (haptic) SDL_HapticRumblePlay(haptic, 0.5f, static_cast<Uint32>(milliseconds));
        });
    }
#endif
}

void remove_device_feel(Device& device) {
    // The vibrator goes first, so no call can reach a device that is being closed.
    device.set_vibrator({});
#ifndef __EMSCRIPTEN__
    if (haptic) SDL_HapticClose(haptic);
    haptic = nullptr;
#endif
}

}   // namespace engine::sdl
