// What the window reads of a PNG before decoding it, and which sizes it refuses.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/sdl/picture_file.h"

namespace {

// A PNG's signature and IHDR chunk for a width x height picture (the rest of the file absent).
std::vector<unsigned char> Header(std::uint32_t width, std::uint32_t height) {
    std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
    for (unsigned char rest : {8, 6, 0, 0, 0}) bytes.push_back(rest);
    return bytes;
}

TEST(PictureFile, TheSizeComesFromTheHeaderAndABadHeaderSaysWhatIsWrong) {
    auto ok = engine::sdl::try_parse_png_header(Header(512, 256));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok.value().width, 512);
    EXPECT_EQ(ok.value().height, 256);

    auto cut = Header(512, 256);
    cut.resize(20);
    auto renamed = Header(512, 256);
    renamed[12] = 'X';
    auto jpeg = Header(512, 256);
    jpeg[1] = 0xD8;
    struct Case {
        std::vector<unsigned char> bytes;
        const char* error;
    };
    const Case cases[] = {
        {{}, "not a PNG file"}, {jpeg, "not a PNG file"},        {cut, "cut short"},
        {renamed, "IHDR"},      {Header(0, 10), "size of zero"}, {Header(0x80000000u, 1), "impossible size"},
    };
    for (const Case& c : cases) {
        auto parsed = engine::sdl::try_parse_png_header(c.bytes);
        ASSERT_FALSE(parsed) << c.error;
        EXPECT_NE(parsed.error().find(c.error), std::string::npos) << parsed.error();
    }
}

TEST(PictureFile, AJpegGivesItsSizeInItsFrameHeader) {
    // Start, an APP0 segment of 16 bytes, then a baseline frame header: 256 high, 512 wide.
    std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    jpeg.resize(jpeg.size() + 14, 0);
    for (unsigned char b : {0xFF, 0xFF, 0xC0, 0, 17, 8, 1, 0, 2, 0, 3}) jpeg.push_back(b);
    auto size = engine::sdl::try_parse_picture_header(jpeg);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(size.value().width, 512);
    EXPECT_EQ(size.value().height, 256);

    auto png = engine::sdl::try_parse_picture_header(Header(64, 32));
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png.value().width, 64);

    const std::vector<unsigned char> no_frame = {0xFF, 0xD8, 0xFF, 0xDA, 0, 4, 1, 2};
    const std::vector<unsigned char> cut = {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 1};
    const std::vector<unsigned char> broken = {0xFF, 0xD8, 0x12, 0x34, 0, 4, 1, 2};
    EXPECT_FALSE(engine::sdl::try_parse_picture_header(no_frame));
    EXPECT_FALSE(engine::sdl::try_parse_picture_header(cut));
    EXPECT_FALSE(engine::sdl::try_parse_picture_header(broken));
}

TEST(PictureFile, PicturesFarLargerThanTheGameDrawsAreRefused) {
    struct Case {
        int width, height;
        bool fits;
    };
    const Case cases[] = {{512, 512, true},  {2048, 2048, true}, {4096, 1024, true},   {2049, 2048, false},
                          {4097, 16, false}, {16, 4097, false},  {20000, 20000, false}};
    for (const Case& c : cases) {
        const engine::Status fits = engine::sdl::check_picture_size({c.width, c.height});
        EXPECT_EQ(static_cast<bool>(fits), c.fits) << c.width << " x " << c.height;
        if (!fits) {
            EXPECT_NE(fits.error().find(std::to_string(c.width) + " x " + std::to_string(c.height)), std::string::npos);
        }
    }
}

}   // namespace
