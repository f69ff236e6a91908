#include "engine/sdl/picture_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

namespace engine::sdl {

namespace {
constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 13;   // signature, chunk length, "IHDR", its data

std::uint32_t big_endian(std::span<const unsigned char> bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}
}   // namespace

Result<PictureSize> try_parse_png_header(std::span<const unsigned char> head) {
    if (head.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), head.begin()))
        return Error{"not a PNG file"};
    if (head.size() < kHeaderBytes) return Error{"the PNG header is cut short"};
    if (!std::equal(head.begin() + 12, head.begin() + 16, "IHDR"))
        return Error{"the PNG does not start with its IHDR header"};
    const std::uint32_t width = big_endian(head.subspan(16, 4)), height = big_endian(head.subspan(20, 4));
    if (width == 0 || height == 0) return Error{"the PNG header gives a size of zero"};
    // PNG sizes stop at 2^31 - 1; anything above is a corrupt header.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return Error{"the PNG header gives an impossible size"};
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

Result<PictureSize> try_read_png_size(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error{"cannot be read"};
    std::array<unsigned char, kHeaderBytes> head{};
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    return try_parse_png_header(std::span<const unsigned char>(head.data(), static_cast<std::size_t>(in.gcount())));
}

Result<PictureSize> try_parse_picture_header(std::span<const unsigned char> bytes) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return try_parse_png_header(bytes);
    // A JPEG: segments follow its start marker until a frame header (SOFn) gives the size.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return Error{"the JPEG's segments are broken"};
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) {   // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {   // no length of their own
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length < 2) return Error{"the JPEG's segments are broken"};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > bytes.size()) return Error{"the JPEG header is cut short"};
            const int height = bytes[at + 5] << 8 | bytes[at + 6], width = bytes[at + 7] << 8 | bytes[at + 8];
            if (width == 0 || height == 0) return Error{"the JPEG header gives a size of zero"};
            return PictureSize{width, height};
        }
        if (marker == 0xDA || marker == 0xD9) break;   // the picture data starts: no frame header came
        at += 2 + length;
    }
    return Error{"the JPEG has no frame header"};
}

Status check_picture_size(PictureSize size) {
    const std::int64_t pixels = std::int64_t{size.width} * size.height;
    if (size.width > kLargestPictureSide || size.height > kLargestPictureSide || pixels > kLargestPicturePixels)
        return Error{std::to_string(size.width) + " x " + std::to_string(size.height) +
                     " pixels is larger than the game can use (at most " + std::to_string(kLargestPictureSide) +
                     " a side and " + std::to_string(kLargestPicturePixels >> 20) + " megapixels)"};
    return {};
}

}   // namespace engine::sdl
