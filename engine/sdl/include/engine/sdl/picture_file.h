#pragma once
// What the window reads of a picture file before decoding it: a PNG states its size in its
// header, so a picture far larger than anything the game draws is never decoded (a 20000 x
// 20000 PNG of a few megabytes would take gigabytes once decoded).
#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/result.h"

namespace engine::sdl {

struct PictureSize {
    int width = 0, height = 0;
};

/// The largest picture the window decodes: 4096 pixels on a side and 4 megapixels in all
/// (16 MB decoded). The game draws its largest picture about 480 canvas pixels wide.
inline constexpr int kLargestPictureSide = 4096;
inline constexpr std::int64_t kLargestPicturePixels = std::int64_t{4} << 20;

/// The size in the header of a PNG (its signature and its first chunk, IHDR). The error says
/// what is wrong: not a PNG, a header cut short, a zero size.
Result<PictureSize> try_parse_png_header(std::span<const unsigned char> head);
/// The same, read from the first bytes of a file.
Result<PictureSize> try_read_png_size(const std::filesystem::path& file);
/// The size of a whole picture held in memory, a PNG or a JPEG (from its frame header).
Result<PictureSize> try_parse_picture_header(std::span<const unsigned char> bytes);
/// Fails, saying why, for a picture too large to be decoded.
Status check_picture_size(PictureSize size);

}   // namespace engine::sdl
