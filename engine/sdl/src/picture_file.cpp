/*
 * Refuses pictures whose sides or pixel count exceed the game's limits, with an error giving both
 * the size and the limits.
 */
#include "engine/sdl/picture_file.h"

#include <string>

namespace engine::sdl {

Status check_picture_size(picture::Size size) {
    // Multiplied in 64 bits: 100000 x 100000 is more than 32 bits hold.
    const std::int64_t pixels = std::int64_t{size.width} * size.height;
    if (size.width > kLargestPictureSide || size.height > kLargestPictureSide || pixels > kLargestPicturePixels)
        return Error{std::to_string(size.width) + " x " + std::to_string(size.height) +
                     " pixels is larger than the game can use (at most " + std::to_string(kLargestPictureSide) +
                     " a side and " + std::to_string(kLargestPicturePixels >> 20) + " megapixels)"};
    return {};
}

}   // namespace engine::sdl
