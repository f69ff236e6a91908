/*
 * Runs the engine's PNG check first, then holds the dimensions it returned to the game's own
 * limit.
 */
#include "scene/PictureCheck.h"

#include <string>

namespace emblem {

engine::Result<PictureSize> TryCheckPicture(const std::filesystem::path& file) {
    auto checked = engine::picture::try_check_png_file(file);
    if (!checked) return checked;
    const PictureSize size = checked.value();
    // Each side is tested alone: 2048 x 2048 passes, while 2049 x 1 is refused.
    if (size.width > kMaxPictureSide || size.height > kMaxPictureSide)
        return engine::Error{"is " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                             " pixels; the game draws pictures of at most " + std::to_string(kMaxPictureSide) + " x " +
                             std::to_string(kMaxPictureSide)};
    return size;
}

}   // namespace emblem
