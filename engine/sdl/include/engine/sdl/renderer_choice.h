#pragma once
// Which of SDL's renderers draws the window. The accelerated one pays off on a real GPU; where
// the only OpenGL is a software rasteriser (llvmpipe under Xvfb, a remote display) SDL's own
// software renderer with a plain shared-memory present is faster, starts sooner and holds far
// less memory. The look is the same either way.
#include <optional>
#include <string>
#include <string_view>

namespace engine::sdl {

enum class RendererKind { Automatic, Gpu, Software };

/// "auto", "gpu" or "software"; nullopt for anything else.
std::optional<RendererKind> parse_renderer_kind(std::string_view name);
const char* renderer_kind_name(RendererKind kind);

/// The environment variable that forces a renderer when the command line does not.
inline constexpr const char* kRendererVariable = "EMBLEM_RENDERER";

/// What a cheap look at the display tells, without loading any OpenGL.
struct DisplayFacts {
    std::string video_driver;     // SDL's: "x11", "wayland", "offscreen", ...
    bool draws_nowhere = false;   // an off-screen or dummy driver: nobody sees the window
    bool has_gpu = false;         // the display can hand OpenGL to a GPU
    std::string why;              // what the look found, for the log line
};

struct RendererChoice {
    RendererKind kind = RendererKind::Software;   // never Automatic
    std::string reason;
};

/// The renderer to use: `asked` on the command line, else `variable` (the value of
/// EMBLEM_RENDERER, empty when unset), else what the display offers. An unknown value of the
/// variable is ignored, and the reason says so.
RendererChoice choose_renderer(RendererKind asked, std::string_view variable, const DisplayFacts& display);

}   // namespace engine::sdl
