#pragma once
// Pictures held in memory rather than in a file (downloaded ones, see Sprites::add_picture),
// for the renderer's picture cache (internal).
#include <string>

#include "caches.h"

namespace engine::sdl::detail {

/// A cache key suffix that changes whenever the picture of `sprite` is replaced ("" for a
/// sprite that is not held in memory).
std::string memory_picture_version(const Sprites& sprites, const std::string& sprite);
/// The picture of `sprite` decoded from memory as 32-bit ARGB; null when there is none or it
/// cannot be decoded.
SurfacePtr load_memory_picture(const Sprites& sprites, const std::string& sprite);

} // namespace engine::sdl::detail
