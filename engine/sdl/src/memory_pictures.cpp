#include "memory_pictures.h"

#include <SDL_image.h>

namespace engine::sdl::detail {

std::string memory_picture_version(const Sprites& sprites, const std::string& sprite) {
    const Sprites::Picture* picture = sprites.picture(sprite);
    return picture ? "#" + std::to_string(picture->version) : std::string();
}

SurfacePtr load_memory_picture(const Sprites& sprites, const std::string& sprite) {
    const Sprites::Picture* picture = sprites.picture(sprite);
    if (!picture || !picture->bytes || picture->bytes->empty()) return nullptr;
    SDL_RWops* stream = SDL_RWFromConstMem(picture->bytes->data(), static_cast<int>(picture->bytes->size()));
    if (!stream) return nullptr;
    // The bytes were checked to be a PNG or JPEG of a bounded size when they arrived.
    SurfacePtr loaded(IMG_Load_RW(stream, 1));
    if (!loaded || loaded->format->format == SDL_PIXELFORMAT_ARGB8888) return loaded;
    return SurfacePtr(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

} // namespace engine::sdl::detail
