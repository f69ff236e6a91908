/*
 * Reads the size of a PNG or JPEG picture from its first bytes without decoding it, and can check
 * that a PNG file is complete. try_read_size picks the reader by signature, and the file version
 * feeds it the start of a file. try_check_png goes further and follows the chunks to the end,
 * though it verifies the CRC of the header alone. Errors are phrases starting with a verb, ready
 * to follow a file's name.
 */
#include "engine/picture_header.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace engine::picture {

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature (8), then IHDR: length (4), type (4), 13 bytes of header, CRC (4).
constexpr std::size_t kPngHeadBytes = 33;
// A picture of the game has a few dozen chunks; a file of thousands is not one of ours.
constexpr int kMostChunks = 100000;

// The caller must make sure that four bytes exist from `at`, as nothing is checked here. Each byte
// is widened to unsigned 32 bits first, since shifting a promoted int by 24 could overflow into
// the sign.
std::uint32_t BigEndian32(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           std::uint32_t{bytes[at + 3]};
}

std::uint32_t BigEndian16(std::span<const unsigned char> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 8 | std::uint32_t{bytes[at + 1]};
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

bool IsPng(std::span<const unsigned char> bytes) {
    // The size test guards std::equal, which would otherwise read past the end of a short input.
    return bytes.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

bool IsJpeg(std::span<const unsigned char> bytes) { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

Result<Size> ReadPngHeader(std::span<const unsigned char> head) {
    // This one length check covers each fixed offset read below, the last being the CRC at bytes
    // 29 to 32.
    if (head.size() < kPngHeadBytes) return Error{"is a PNG file cut short inside its header"};
    if (BigEndian32(head, 8) != 13 || !std::equal(head.begin() + 12, head.begin() + 16, "IHDR"))
        return Error{"is a PNG file whose first chunk is not a header (IHDR)"};
    // The CRC covers the chunk's type and its 13 data bytes, 17 in all from offset 12, but not the
    // length field.
    if (crc32(head.subspan(12, 17)) != BigEndian32(head, 29))
        return Error{"is a PNG file whose header is damaged (its CRC does not match)"};
    const Size size{BigEndian32(head, 16), BigEndian32(head, 20)};
    if (size.width == 0 || size.height == 0 || size.width > kPngLimit || size.height > kPngLimit)
        return Error{"is a PNG file with an impossible size in its header"};
    const unsigned depth = head[24], colour_type = head[25];
    // Bytes 26 and 27 are compression and filter method, where 0 is the one defined value; byte 28
    // is interlace, 0 or 1.
    if (!ValidDepth(colour_type, depth) || head[26] != 0 || head[27] != 0 || head[28] > 1)
        return Error{"is a PNG file with an invalid header (colour type, depth, compression, filter or interlace)"};
    return size;
}

// Segments follow the start marker until a frame header (SOFn) gives the size.
Result<Size> ReadJpegHeader(std::span<const unsigned char> bytes) {
    std::size_t at = 2;
    // Four bytes are needed for a marker and its length. Every pass moves forward by at least one
    // byte or leaves the loop, so broken input cannot hold it.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return Error{"is a JPEG file whose segments are broken"};
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) {   // a fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {   // no length of their own
            at += 2;
            continue;
        }
        const std::size_t length = BigEndian16(bytes, at + 2);
        // The length counts its own two bytes, so less than 2 is impossible.
        if (length < 2) return Error{"is a JPEG file whose segments are broken"};
        // C4, C8 and CC lie within the range of frame markers but are not frame headers.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > bytes.size()) return Error{"is a JPEG file cut short inside its header"};
            // A frame header holds marker (2), length (2), precision (1), height (2) and width
            // (2), so height comes before width in the file.
            const Size size{BigEndian16(bytes, at + 7), BigEndian16(bytes, at + 5)};
            if (size.width == 0 || size.height == 0) return Error{"is a JPEG file with a size of zero in its header"};
            return size;
        }
        if (marker == 0xDA || marker == 0xD9) break;   // the picture data starts: no frame header came
        // The marker's two bytes are not part of the length: a segment at 2 with length 16 puts
        // the next one at 20.
        at += 2 + length;
    }
    return Error{"is a JPEG file without a frame header"};
}

}   // namespace

// Computes the CRC-32 that PNG uses, one bit at a time. The inversions on entry and exit cancel
// out between calls, so passing an earlier result as crc continues it over further bytes, starting
// from 0.
std::uint32_t crc32(std::span<const unsigned char> bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

Result<Size> try_read_size(std::span<const unsigned char> bytes) {
    if (IsPng(bytes)) return ReadPngHeader(bytes);
    if (IsJpeg(bytes)) return ReadJpegHeader(bytes);
    return Error{"is not a PNG or JPEG picture"};
}

Result<Size> try_read_size(std::string_view bytes) {
    return try_read_size(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// Reads at most kHeadBytes, so a JPEG must have its frame header within them; one that comes later
// is reported as missing.
Result<Size> try_read_file_size(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error{"cannot be read"};
    std::vector<unsigned char> head(kHeadBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer is cut to what was really read, so the zero filling is not
    // taken for file data.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return try_read_size(head);
}

// The stream must stand at the start of the file, because the chunk offsets below are absolute.
// file_size is the yardstick for the cut-short checks, so it must be the size of the same file.
Result<Size> try_check_png(std::istream& in, std::uintmax_t file_size) {
    std::array<unsigned char, kPngHeadBytes> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const std::span<const unsigned char> got(head.data(), static_cast<std::size_t>(in.gcount()));
    if (!IsPng(got)) return Error{"is not a PNG file"};
    auto size = ReadPngHeader(got);
    if (!size) return size;

    // Walk the remaining chunks by their lengths: a file cut short ends before IEND.
    in.clear();
    std::uintmax_t at = head.size();
    bool pixels = false;
    for (int chunk = 0; chunk < kMostChunks; ++chunk) {
        std::array<unsigned char, 8> header{};
        // Tested before seeking, so a missing end is reported as a short file and not as a read
        // error.
        if (at + header.size() > file_size) return Error{"is a PNG file cut short (no IEND chunk)"};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return Error{"could not be read"};
        const std::uint32_t length = BigEndian32(header, 0);
        const std::string type(reinterpret_cast<const char*>(&header[4]), 4);
        if (!std::all_of(type.begin(), type.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            return Error{"is a PNG file with a damaged chunk"};
        if (length > kPngLimit) return Error{"is a PNG file with a damaged chunk length"};
        // A chunk is length (4), type (4), data and CRC (4): one at 33 with 100 bytes of data ends
        // at 145. The sum is made in the wide type of `at`, so a large length does not wrap at 32
        // bits.
        const std::uintmax_t end = at + header.size() + length + 4;
        if (end > file_size) return Error{"is a PNG file cut short inside its " + type + " chunk"};
        if (type == "IDAT") pixels = true;
        if (type == "IEND") {
            // IEND ends the walk; bytes after it are not looked at.
            if (!pixels) return Error{"is a PNG file without pixel data (no IDAT chunk)"};
            return size;
        }
        at = end;
    }
    return Error{"is a PNG file with too many chunks"};
}

Result<Size> try_check_png_file(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t file_size = std::filesystem::file_size(file, error);
    if (error) return Error{"cannot be read: " + error.message()};
    std::ifstream in(file, std::ios::binary);
    if (!in) return Error{"cannot be opened for reading"};
    return try_check_png(in, file_size);
}

}   // namespace engine::picture
