// NOTE: SDL_syswm.h brings in Xlib, whose macros (Status, Bool, None) clash with the engine's
// names: this file includes nothing of the engine but the plain facts it fills in.
#include "display_probe.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace engine::sdl::detail {

namespace {

bool any_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 && ::access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// An X server that can hand OpenGL to a GPU offers DRI3 or DRI2 (Mesa) or NV-GLX (NVIDIA's own
// driver); Xvfb and other servers without a GPU offer none of them, and Mesa then falls back on
// llvmpipe. Xlib is already loaded by SDL: its function is looked up rather than linked.
void look_at_x11(SDL_Window& window, DisplayFacts& facts) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(&window, &info) || info.subsystem != SDL_SYSWM_X11) {
        facts.why = "the X11 display could not be asked";
        return;
    }
    const char* name = std::getenv("DISPLAY");
    const std::string display = name ? name : "";
    if (!(display.rfind(":", 0) == 0 || display.rfind("unix:", 0) == 0)) {
        facts.why = "the X11 display " + display + " is not on this machine";
        return;
    }
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    auto* query = xlib ? reinterpret_cast<QueryExtension>(dlsym(xlib, "XQueryExtension")) : nullptr;
    if (!query) {
        if (xlib) dlclose(xlib);
        facts.why = "the X11 display could not be asked";
        return;
    }
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (query(info.info.x11.display, extension, &opcode, &event, &error)) {
            facts.has_gpu = true;
            facts.why = std::string("the X11 display offers ") + extension;
            break;
        }
    }
    dlclose(xlib);
    if (!facts.has_gpu)
        facts.why = "the X11 display offers no GPU (no DRI3, DRI2 or NV-GLX): OpenGL would be a software rasteriser";
}
#endif

}   // namespace

bool draws_nowhere(std::string_view driver) { return driver == "offscreen" || driver == "dummy" || driver == "evdev"; }

DisplayFacts look_at_display([[maybe_unused]] SDL_Window& window) {
    DisplayFacts facts;
    const char* driver = SDL_GetCurrentVideoDriver();
    facts.video_driver = driver ? driver : "";
    facts.draws_nowhere = draws_nowhere(facts.video_driver);
    if (facts.draws_nowhere) return facts;
    if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        software && *software && std::string(software) != "0") {
        facts.why = "LIBGL_ALWAYS_SOFTWARE is set: OpenGL is a software rasteriser";
        return facts;
    }
    if (facts.video_driver == "x11") {
#if defined(SDL_VIDEO_DRIVER_X11)
        look_at_x11(window, facts);
#endif
    } else if (facts.video_driver == "wayland" || facts.video_driver == "kmsdrm") {
        facts.has_gpu = any_render_node();
        facts.why =
            facts.has_gpu ? "a GPU device node is open to us" : "no GPU device node (/dev/dri/renderD*) is open to us";
    } else {
        // Windows, macOS, phones: their accelerated renderers run on the device's GPU.
        facts.has_gpu = true;
        facts.why = "the " + facts.video_driver + " video driver draws with the GPU";
    }
    return facts;
}

}   // namespace engine::sdl::detail
