#pragma once
// ALSA's own messages (internal). On a machine without a sound card libasound prints several
// lines on standard error while SDL looks for a device; they are kept here instead, for the
// game's log.
#include <string>
#include <vector>

namespace engine::sdl::detail {

/// Points libasound's message handler here (once; any thread). Without libasound it does nothing.
void route_alsa_messages();
/// The messages kept since the previous call (any thread).
std::vector<std::string> take_alsa_messages();

}   // namespace engine::sdl::detail
