#pragma once
// A cheap look at what the window's display offers (internal): a few X11 extension queries or
// a look for a GPU device node, never loading OpenGL. See renderer_choice.h.
#include <SDL.h>

#include "engine/sdl/renderer_choice.h"

namespace engine::sdl::detail {

DisplayFacts look_at_display(SDL_Window& window);
/// Whether a video driver only pretends to show the window (tests, benchmarks, no display).
bool draws_nowhere(std::string_view driver);

}   // namespace engine::sdl::detail
