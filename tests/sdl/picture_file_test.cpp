// Which picture sizes the window refuses to decode (the header itself is read by
// engine/picture_header.h, tested in tests/engine).
#include <gtest/gtest.h>

#include "engine/sdl/picture_file.h"

namespace {

TEST(PictureFile, PicturesFarLargerThanTheGameDrawsAreRefused) {
    struct Case {
        std::uint32_t width, height;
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
