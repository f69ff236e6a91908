#pragma once
// The first bytes of a PNG of width x height (its signature and a whole IHDR chunk, 8-bit RGBA):
// all the game reads of a picture before it decodes it. Header-only, for the tests of every layer.
#include <cstdint>
#include <span>
#include <string>

#include "engine/picture_header.h"

namespace emblem::testing {

inline std::string PngHeader(std::uint32_t width, std::uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    const auto put = [&bytes](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((value >> shift) & 0xFF);
    };
    put(width);
    put(height);
    bytes += std::string("\x08\x06\0\0\0", 5);
    put(engine::picture::crc32(std::span(reinterpret_cast<const unsigned char*>(bytes.data()) + 12, 17)));
    return bytes;
}

}   // namespace emblem::testing
