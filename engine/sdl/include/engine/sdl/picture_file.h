#pragma once
// What the window reads of a picture before decoding it: its header states its size
// (engine/picture_header.h), so a picture far larger than anything the game draws is never
// decoded (a 20000 x 20000 PNG of a few megabytes would take gigabytes once decoded).
#include <cstdint>

#include "engine/picture_header.h"
#include "engine/result.h"

namespace engine::sdl {

/// The largest picture the window decodes: 4096 pixels on a side and 4 megapixels in all
/// (16 MB decoded). The game draws its largest picture about 480 canvas pixels wide.
inline constexpr std::uint32_t kLargestPictureSide = 4096;
inline constexpr std::int64_t kLargestPicturePixels = std::int64_t{4} << 20;

/// Fails, saying why, for a picture too large to be decoded.
Status check_picture_size(picture::Size size);

}   // namespace engine::sdl
