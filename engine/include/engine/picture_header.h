#pragma once
// What the game reads of a picture before anything decodes it: its size, from the header of a
// PNG or a JPEG, and for a PNG file the walk of its chunks. A picture far larger than anything
// the game draws is refused before it is decoded (a 20000 x 20000 PNG of a few megabytes takes
// gigabytes once decoded). Each user sets its own largest size: the catalogue, the network and
// the window draw different pictures.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string_view>

#include "engine/result.h"

namespace engine::picture {

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// PNG caps every length and size at 2^31 - 1.
inline constexpr std::uint32_t kPngLimit = 0x7FFFFFFFu;
/// Enough of a file's first bytes for its header: a PNG's is 33 bytes, a JPEG's frame header
/// may come after its metadata segments (each at most 64 KiB).
inline constexpr std::size_t kHeadBytes = 128 * 1024;

/// The CRC-32 of PNG chunks (the same as zlib's), continued from `crc` (0 to start).
std::uint32_t crc32(std::span<const unsigned char> bytes, std::uint32_t crc = 0);

/// The size in the header at the start of `bytes` (the whole picture, or its first bytes):
/// for a PNG, its signature and a whole IHDR chunk (13 bytes of data, a CRC that matches, a
/// size from 1 to 2^31 - 1, a valid colour type, depth, compression, filter and interlace);
/// for a JPEG, its first frame header (SOFn), found by walking the segments before it. The
/// error reads after the picture's name ("is not a PNG or JPEG picture", ...).
Result<Size> try_read_size(std::span<const unsigned char> bytes);
Result<Size> try_read_size(std::string_view bytes);
/// The same, from the first kHeadBytes of a file.
Result<Size> try_read_file_size(const std::filesystem::path& file);

/// A PNG the game can use, read without its pixels: the header as try_read_size checks it,
/// then chunks that run to IEND, with pixel data (IDAT) on the way, without being cut short.
/// `in` holds `size` bytes; the chunks' data are skipped, not read.
Result<Size> try_check_png(std::istream& in, std::uintmax_t size);
/// The same for a file.
Result<Size> try_check_png_file(const std::filesystem::path& file);

}   // namespace engine::picture
