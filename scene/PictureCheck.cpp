#include "scene/PictureCheck.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <system_error>

namespace emblem {
namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG caps every length and size at 2^31 - 1.
constexpr std::uint32_t kPngLimit = 0x7FFFFFFFu;
// A picture of the game has a few dozen chunks; a file of thousands is not one of ours.
constexpr int kMostChunks = 100000;

std::uint32_t BigEndian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

std::uint32_t Crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The bit depths PNG allows for each colour type.
bool ValidDepth(unsigned colour_type, unsigned depth) {
    switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

}   // namespace

engine::Result<PictureSize> TryCheckPicture(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t file_size = std::filesystem::file_size(file, error);
    if (error) return engine::Error{"cannot be read: " + error.message()};
    std::ifstream in(file, std::ios::binary);
    if (!in) return engine::Error{"cannot be opened for reading"};

    // Signature (8), then IHDR: length (4), type (4), 13 bytes of header, CRC (4).
    std::array<unsigned char, 33> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), head.begin()))
        return engine::Error{"is not a PNG file"};
    if (got < head.size()) return engine::Error{"is a PNG file cut short inside its header"};
    if (BigEndian(&head[8]) != 13 || std::string(reinterpret_cast<const char*>(&head[12]), 4) != "IHDR")
        return engine::Error{"is a PNG file whose first chunk is not a header (IHDR)"};
    if (Crc32(&head[12], 17) != BigEndian(&head[29]))
        return engine::Error{"is a PNG file whose header is damaged (its CRC does not match)"};

    const PictureSize size{BigEndian(&head[16]), BigEndian(&head[20])};
    const unsigned depth = head[24], colour_type = head[25];
    if (size.width == 0 || size.height == 0 || size.width > kPngLimit || size.height > kPngLimit)
        return engine::Error{"is a PNG file with an impossible size in its header"};
    if (!ValidDepth(colour_type, depth) || head[26] != 0 || head[27] != 0 || head[28] > 1)
        return engine::Error{
            "is a PNG file with an invalid header (colour type, depth, compression, filter or interlace)"};
    if (size.width > kMaxPictureSide || size.height > kMaxPictureSide)
        return engine::Error{"is " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                             " pixels; the game draws pictures of at most " + std::to_string(kMaxPictureSide) + " x " +
                             std::to_string(kMaxPictureSide)};

    // Walk the remaining chunks by their lengths: a file cut short ends before IEND.
    std::uintmax_t at = head.size();
    bool pixels = false;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        std::array<unsigned char, 8> header{};
        if (at + header.size() > file_size) return engine::Error{"is a PNG file cut short (no IEND chunk)"};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return engine::Error{"could not be read"};
        const std::uint32_t length = BigEndian(header.data());
        std::string type(reinterpret_cast<const char*>(&header[4]), 4);
        if (!std::all_of(type.begin(), type.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            return engine::Error{"is a PNG file with a damaged chunk"};
        if (length > kPngLimit) return engine::Error{"is a PNG file with a damaged chunk length"};
        const std::uintmax_t end = at + header.size() + length + 4;
        if (end > file_size) return engine::Error{"is a PNG file cut short inside its " + type + " chunk"};
        if (type == "IDAT") pixels = true;
        if (type == "IEND") {
            if (!pixels) return engine::Error{"is a PNG file without pixel data (no IDAT chunk)"};
            return size;
        }
        at = end;
    }
    return engine::Error{"is a PNG file with too many chunks"};
}

}   // namespace emblem
