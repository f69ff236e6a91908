#pragma once
// The check of one picture file, before anything decodes it: the catalogue runs it on every logo
// picture, and the window may run it on a picture when it first needs it.
#include <cstdint>
#include <filesystem>

#include "engine/picture_header.h"
#include "engine/result.h"

namespace emblem {

/// The largest side, in pixels, of a picture the game draws. The largest use is a logo about
/// 480 pixels wide on the 1080 x 1920 canvas; 2048 leaves room for a full-screen picture while a
/// decoded picture stays within 16 MB.
inline constexpr std::uint32_t kMaxPictureSide = 2048;

using PictureSize = engine::picture::Size;

/// Checks that `file` is a PNG the game can use: the signature, a whole IHDR header whose CRC
/// matches and whose values are valid, a size of at most kMaxPictureSide on each side, and
/// chunks that run to IEND without being cut short (engine::picture::try_check_png_file). The
/// error says what is wrong, without the path (the caller names it).
engine::Result<PictureSize> TryCheckPicture(const std::filesystem::path& file);

}   // namespace emblem
