// The one reader of picture headers: the size of a PNG or a JPEG from its first bytes, every
// way a header can be broken, and the walk of a PNG's chunks that finds a file cut short.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/picture_header.h"

namespace {

using Bytes = std::vector<unsigned char>;
namespace picture = engine::picture;

// Writes the highest byte first, as PNG stores its numbers: 512, or 0x200, becomes 0, 0, 2, 0.
void Put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Appends a chunk as length, type, data and CRC. The CRC covers the type and the data but not the
// length, which is why both are gathered in one buffer first. The type must have at least four
// characters.
void Chunk(Bytes& out, const char* type, const Bytes& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32(out, picture::crc32(typed));
}

// A PNG with this header, a few bytes of (unread) pixel data and its end.
Bytes Png(std::uint32_t width, std::uint32_t height, unsigned depth = 8, unsigned colour_type = 6) {
    // The tests below change and cut this picture by position. The signature is bytes 0 to 7, the
    // IHDR length 8 to 11, its type 12 to 15, width 16 to 19, height 20 to 23, five more header
    // bytes 24 to 28 and the CRC 29 to 32. IDAT has its length at 33, its type at 37 and its data
    // from 41 to 104; IEND is the last 12 of 121 bytes. Changing the layout means changing those
    // numbers.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour_type), 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", Bytes(64, 0x11));
    Chunk(png, "IEND", {});
    return png;
}

// A JPEG: its start, an APP0 segment of 16 bytes, a fill byte, then a baseline frame header.
Bytes Jpeg(std::uint32_t width, std::uint32_t height) {
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    // A segment's length counts its own two bytes, so a length of 16 leaves 14 bytes to add. The
    // frame's markers then start at byte 20.
    jpeg.resize(jpeg.size() + 14, 0);
    // A JPEG frame gives the height before the width, each in two bytes, so sides up to 65535 fit.
    // The length of 17 allows for three components, but the bytes stop after their count, since
    // the size is known by then.
    for (unsigned b : {0xFFu, 0xFFu, 0xC0u, 0u, 17u, 8u, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 3u})
        jpeg.push_back(static_cast<unsigned char>(b));
    return jpeg;
}

// Works on its own copy, so the picture passed in can serve other cases. The position must lie
// inside it.
Bytes With(Bytes bytes, std::size_t at, unsigned char value) {
    bytes[at] = value;
    return bytes;
}

// The size must not exceed the length of the bytes.
Bytes Cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size));
}

TEST(PictureHeaderTest, TheCrcIsTheOnePngAndZlibUse) {
    const std::string check = "123456789";
    EXPECT_EQ(picture::crc32(std::span(reinterpret_cast<const unsigned char*>(check.data()), check.size())),
              0xCBF43926u);
    const Bytes whole(check.begin(), check.end());
    // The second argument is the CRC of what came before: "56789" continued from the CRC of "1234"
    // must equal the CRC of the whole.
    EXPECT_EQ(picture::crc32(std::span(whole).subspan(4), picture::crc32(std::span(whole).first(4))), 0xCBF43926u)
        << "continued from a part";
}

TEST(PictureHeaderTest, ReadsTheSizeOfAPngOrAJpegFromItsFirstBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t width, height;
    };
    // The cut at 33 keeps the 8 bytes of the signature and the 25 of the IHDR chunk, and nothing
    // after them.
    const Case cases[] = {
        {"a PNG", Png(512, 256), 512, 256},
        {"only a PNG's header", Cut(Png(64, 32), 33), 64, 32},
        {"a PNG at PNG's own limit", Png(picture::kPngLimit, 1), picture::kPngLimit, 1},
        {"a JPEG", Jpeg(512, 256), 512, 256},
        {"a JPEG with restart markers first",
         [] {
             // The markers 0xD0 and 0x01 stand alone, with no length after them. A reader that
             // took the next bytes for a length would lose its place.
             Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0x01};
             const Bytes frame = Jpeg(3, 2);
             // Skips the first two bytes of the second picture, because the start marker is
             // already there.
             jpeg.insert(jpeg.end(), frame.begin() + 2, frame.end());
             return jpeg;
         }(),
         3, 2},
    };
    for (const Case& c : cases) {
        const auto size = picture::try_read_size(c.bytes);
        ASSERT_TRUE(size) << c.what << ": " << size.error();
        EXPECT_EQ(size.value().width, c.width) << c.what;
        EXPECT_EQ(size.value().height, c.height) << c.what;
    }
    const std::string text(reinterpret_cast<const char*>(cases[0].bytes.data()), cases[0].bytes.size());
    EXPECT_EQ(picture::try_read_size(text).value().width, 512u) << "the same from a string";
}

TEST(PictureHeaderTest, ABrokenHeaderSaysWhatIsWrong) {
    const Bytes good = Png(64, 64);
    Bytes wrong_length = good;
    // Byte 11 is the low byte of the IHDR length, so 13 becomes 12. The CRC does not cover the
    // length and still matches, which leaves the length as the one thing wrong.
    wrong_length[11] = 12;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // The rows made by Png with odd values carry a matching CRC, so they get past that check to
    // the one they are meant for. Setting byte 20 turns the height 64 into 0x01000040, still
    // within PNG's limit, so the CRC has to catch it. The last row cuts at 18, inside the APP0
    // segment that ends at 20.
    const Case cases[] = {
        {"empty", {}, "is not a PNG or JPEG picture"},
        {"text", Bytes{'<', 'h', 't', 'm', 'l', '>'}, "is not a PNG or JPEG picture"},
        {"only the signature", Cut(good, 8), "cut short inside its header"},
        {"header without its CRC", Cut(good, 29), "cut short inside its header"},
        {"header CRC broken", With(good, 20, 0x01), "its CRC does not match"},
        {"first chunk not IHDR", With(good, 12, 'X'), "first chunk is not a header"},
        {"header length wrong", wrong_length, "first chunk is not a header"},
        {"zero wide", Png(0, 10), "impossible size"},
        {"past PNG's own limit", Png(0x80000000u, 1), "impossible size"},
        {"bad depth for its colour type", Png(8, 8, 4, 6), "invalid header"},
        {"unknown colour type", Png(8, 8, 8, 5), "invalid header"},
        {"JPEG without a frame header", Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 4, 1, 2}, "without a frame header"},
        {"JPEG frame header cut short", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 1}, "cut short inside its header"},
        {"JPEG segments broken", Bytes{0xFF, 0xD8, 0x12, 0x34, 0, 4, 1, 2}, "segments are broken"},
        {"JPEG segment length below 2", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0, 0}, "segments are broken"},
        {"JPEG of zero size", Jpeg(0, 5), "size of zero"},
        {"JPEG cut before its frame", Cut(Jpeg(5, 5), 18), "without a frame header"},
    };
    for (const Case& c : cases) {
        const auto size = picture::try_read_size(c.bytes);
        ASSERT_FALSE(size) << c.what;
        EXPECT_NE(size.error().find(c.message), std::string::npos) << c.what << ": " << size.error();
    }
}

TEST(PictureHeaderTest, TheChunkWalkFindsAPngCutShortWithoutReadingItsPixels) {
    const Bytes good = Png(64, 64);
    Bytes no_pixels = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Bytes 8 to 32 are the whole IHDR chunk, so IEND follows the header directly.
    no_pixels.insert(no_pixels.end(), good.begin() + 8, good.begin() + 33);
    Chunk(no_pixels, "IEND", {});
    Bytes damaged_type = good;
    // Byte 37 is the first letter of the second chunk's type, so IDAT becomes 1DAT.
    damaged_type[37] = '1';
    Bytes huge_length = good;
    // Byte 33 is the top byte of the IDAT length, so 64 becomes 0x80000040, past the largest
    // length PNG allows.
    huge_length[33] = 0x80;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;   // nullptr: accepted
    };
    // Cutting 30 bytes leaves 91, which ends within the IDAT data. Cutting 12 removes exactly the
    // empty IEND chunk: length, type and CRC of 4 bytes each.
    const Case cases[] = {
        {"a whole PNG", good, nullptr},
        {"a JPEG", Jpeg(8, 8), "is not a PNG file"},
        {"a broken header", With(good, 20, 0x01), "its CRC does not match"},
        {"pixels cut short", Cut(good, good.size() - 30), "cut short inside its IDAT chunk"},
        {"no IEND", Cut(good, good.size() - 12), "cut short (no IEND chunk)"},
        {"no IDAT", no_pixels, "without pixel data"},
        {"a chunk type that is not letters", damaged_type, "damaged chunk"},
        {"a chunk length past PNG's limit", huge_length, "damaged chunk length"},
    };
    for (const Case& c : cases) {
        std::istringstream in(std::string(c.bytes.begin(), c.bytes.end()));
        const auto walked = picture::try_check_png(in, c.bytes.size());
        if (!c.message) {
            ASSERT_TRUE(walked) << c.what << ": " << walked.error();
            EXPECT_EQ(walked.value().width, 64u);
            continue;
        }
        ASSERT_FALSE(walked) << c.what;
        EXPECT_NE(walked.error().find(c.message), std::string::npos) << c.what << ": " << walked.error();
    }
}

}   // namespace
