// The picture check reads the PNG header and the chunk lengths, never the pixels: a picture
// too large to draw, or cut short, is refused before anything decodes it.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/Catalogue.h"
#include "scene/PictureCheck.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the most significant byte first, as PNG stores its integers. The cast keeps the low eight
// bits of each shifted value, so 300 becomes 00 00 01 2C.
void Put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Appends length, type, data and CRC. The length counts the data alone while the CRC covers type
// and data, which is why those two are joined in one buffer first. The type must have at least
// four characters.
void Chunk(Bytes& out, const char* type, const Bytes& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32(out, engine::picture::crc32(typed));
}

// A PNG with this header and a few bytes of (unread) pixel data.
Bytes Png(std::uint32_t width, std::uint32_t height, unsigned depth = 8, unsigned colour_type = 6) {
    // The offsets used by the refusal cases follow from this layout: signature in bytes 0 to 7,
    // IHDR length in 8 to 11, its type in 12 to 15, its 13 data bytes in 16 to 28 and its CRC in
    // 29 to 32.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32(header, width);
    Put32(header, height);
    // After depth and colour type come the compression, filter and interlace methods, all 0, which
    // completes the 13 bytes of an IHDR.
    header.insert(header.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour_type), 0, 0, 0});
    Chunk(png, "IHDR", header);
    // The size of this data does not depend on width or height, so even a 20000 x 20000 picture is
    // a file of 121 bytes.
    Chunk(png, "IDAT", Bytes(64, 0x11));
    Chunk(png, "IEND", {});
    return png;
}

class PictureCheckTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const Bytes& bytes) {
        // The counter gives each picture its own name, so several calls in one test do not
        // overwrite each other.
        const auto file = folder_.path() / ("p" + std::to_string(count_++) + ".png");
        // Binary mode keeps the \r and \n of the signature as they are. The temporary stream
        // closes the file before the path is returned to the caller.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    testing::TempFolder folder_;
    int count_ = 0;
};

TEST_F(PictureCheckTest, AcceptsPicturesUpToTheLargestSideAndGivesTheirSize) {
    // The explicit pair in the first element sets the type for the braces after it. The last size
    // lies exactly on the limit, which is still accepted.
    for (auto [width, height] : {std::pair{8u, 8u}, {480u, 300u}, {kMaxPictureSide, kMaxPictureSide}}) {
        auto checked = TryCheckPicture(Write(Png(width, height)));
        ASSERT_TRUE(checked) << width << "x" << height << ": " << checked.error();
        EXPECT_EQ(checked.value().width, width);
        EXPECT_EQ(checked.value().height, height);
    }
    // The catalogue tests use pictures from this writer, so they too have to pass the check.
    testing::WriteTinyPng(folder_.path() / "tiny.png", {1, 2, 3});
    EXPECT_TRUE(TryCheckPicture(folder_.path() / "tiny.png"));
}

TEST_F(PictureCheckTest, RefusesPicturesTooLargeCutShortOrWithABrokenHeader) {
    const Bytes good = Png(64, 64);
    // Changes one byte of a copy without recomputing the CRC, so the expected message also shows
    // which check comes first.
    auto with = [&](std::size_t at, unsigned char value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
    Bytes wrong_length = good;
    // Byte 11 is the lowest byte of the IHDR length, so the chunk now claims 12 data bytes where a
    // header has 13.
    wrong_length[11] = 12;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Byte 20 is the top byte of the height: setting it to 1 makes the picture huge, yet the CRC
    // is what gets reported, so that is tested before the size. The file has 121 bytes and its
    // last 12 are the IEND chunk. Cutting 30 therefore ends inside the IDAT data, and cutting 12
    // leaves a complete IDAT with nothing after it.
    const Case cases[] = {
        {"20000 x 20000", Png(20000, 20000), "is 20000 x 20000 pixels; the game draws pictures of at most 2048 x 2048"},
        {"one pixel too wide", Png(kMaxPictureSide + 1, 10), "is 2049 x 10 pixels"},
        {"zero wide", Png(0, 10), "impossible size"},
        {"past PNG's own limit", Png(0x80000000u, 1), "impossible size"},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "is not a PNG file"},
        {"empty file", Bytes{}, "is not a PNG file"},
        {"only the signature", cut(8), "cut short inside its header"},
        {"header cut short", cut(30), "cut short inside its header"},
        {"header CRC broken", with(20, 0x01), "its CRC does not match"},
        {"first chunk not IHDR", with(12, 'X'), "first chunk is not a header"},
        {"header length wrong", wrong_length, "first chunk is not a header"},
        {"bad depth for its colour type", Png(8, 8, 4, 6), "invalid header"},
        {"pixels cut short", cut(good.size() - 30), "cut short inside its IDAT chunk"},
        {"no IEND", cut(good.size() - 12), "cut short (no IEND chunk)"},
    };
    for (const auto& c : cases) {
        auto checked = TryCheckPicture(Write(c.bytes));
        ASSERT_FALSE(checked) << c.what;
        EXPECT_NE(checked.error().find(c.message), std::string::npos) << c.what << ": " << checked.error();
    }
}

TEST_F(PictureCheckTest, TheCatalogueNamesThePictureAndWhereItIsUsedAndCanSkipTheCheck) {
    auto fixture = testing::WriteFixtureCatalogue(folder_.path() / "catalogue");
    const Bytes huge = Png(20000, 20000);
    // Replaces one fixture picture by a file whose header and CRCs are sound, so its size is the
    // reason left to refuse it.
    std::ofstream(fixture.folder / "pictures" / "m4-7-lock.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));

    auto loaded = TryLoadCatalogue(fixture.file);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("special mode level 4, logo 7, field \"lock\": picture pictures/m4-7-lock.png is "
                                  "20000 x 20000 pixels"),
              std::string::npos)
        << loaded.error();

    // The window can start without opening any picture; it checks each one when it draws it.
    std::filesystem::remove(fixture.folder / "pictures" / "c2-3.png");
    CatalogueOptions skip;
    skip.check_pictures = false;
    // By now one picture is missing and the oversized one is still in place; loading succeeds only
    // if neither is looked at.
    auto quick = TryLoadCatalogue(fixture.file, skip);
    EXPECT_TRUE(quick) << quick.error();
}

}   // namespace
}   // namespace emblem
