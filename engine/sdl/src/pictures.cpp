#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "caches.h"

namespace engine::sdl::detail {

namespace {

void premultiply(SDL_Surface& surface) {
    for (int y = 0; y < surface.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            const Uint32 p = row[x], a = p >> 24;
            if (a == 255) continue;
            const Uint32 r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

void unpremultiply(SDL_Surface& surface) {
    for (int y = 0; y < surface.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            const Uint32 p = row[x], a = p >> 24;
            if (a == 255 || a == 0) continue;
            auto channel = [&](int shift) { return std::min<Uint32>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
            row[x] = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
}

SurfacePtr stretch(SDL_Surface& source, int width, int height) {
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (out && SDL_SoftStretchLinear(&source, nullptr, out.get(), nullptr) != 0) out.reset();
    return out;
}

bool is_svg(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".svg";
}

SurfacePtr to_argb(SurfacePtr surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
    return SurfacePtr(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

} // namespace

SurfacePtr scale_surface(SDL_Surface& source, int width, int height) {
    if (source.w == width && source.h == height) return SurfacePtr(SDL_DuplicateSurface(&source));
    // Filtering premultiplied colours keeps transparent pixels from darkening the edges.
    SurfacePtr current(SDL_DuplicateSurface(&source));
    if (!current) return nullptr;
    premultiply(*current);
    // Halving first averages every source pixel; one big linear step would skip most of them.
    while (current->w >= 2 * width && current->h >= 2 * height) {
        SurfacePtr half = stretch(*current, std::max(1, current->w / 2), std::max(1, current->h / 2));
        if (!half) return nullptr;
        current = std::move(half);
    }
    SurfacePtr out = current->w == width && current->h == height ? std::move(current) : stretch(*current, width, height);
    if (out) unpremultiply(*out);
    return out;
}

Pictures::Pictures(SDL_Renderer& renderer, const Sprites& sprites)
    : renderer_(renderer), sprites_(sprites), cache_(96u << 20) {}

const Entry& Pictures::get(const std::string& sprite, int width, int height, int radius, bool preserve_aspect) {
    std::string key = sprite;
    // A picture held in memory may be replaced under the same name: its version is in the key.
    if (const Sprites::Picture* held = sprites_.picture(sprite)) key += '#' + std::to_string(held->version);
    key += '|' + std::to_string(width) + 'x' + std::to_string(height) + 'r' + std::to_string(radius) + (preserve_aspect ? "p" : "s");
    return cache_.get(key, [&] { return load(sprite, width, height, radius, preserve_aspect); });
}

Entry Pictures::load(const std::string& sprite, int width, int height, int radius, bool preserve_aspect) {
    Entry entry;
    const std::filesystem::path* file = sprites_.file(sprite);
    const Sprites::Picture* held = file ? nullptr : sprites_.picture(sprite);
    if (!file && !held) {
        std::fprintf(stderr, "emblem: no picture file for sprite \"%s\"\n", sprite.c_str());
        return entry;
    }
    SurfacePtr loaded;
    if (held) {
        // Downloaded pictures (PNG or JPEG, checked when they arrived) are decoded from memory.
        if (SDL_RWops* rw = SDL_RWFromConstMem(held->bytes->data(), static_cast<int>(held->bytes->size()))) {
            loaded.reset(IMG_Load_RW(rw, 1));
        }
    } else if (is_svg(*file)) {
        // Vector pictures are rendered at the size they are drawn at.
        if (SDL_RWops* rw = SDL_RWFromFile(file->string().c_str(), "rb")) {
            loaded.reset(IMG_LoadSizedSVG_RW(rw, width, height));
            SDL_RWclose(rw);
        }
    } else {
        loaded.reset(IMG_Load(file->string().c_str()));
    }
    loaded = to_argb(std::move(loaded));
    if (!loaded) {
        std::fprintf(stderr, "emblem: cannot load picture %s: %s\n", held ? sprite.c_str() : file->string().c_str(),
                     IMG_GetError());
        return entry;
    }
    int fit_width = width, fit_height = height;
    if (preserve_aspect && loaded->w > 0 && loaded->h > 0) {
        const double scale = std::min(static_cast<double>(width) / loaded->w, static_cast<double>(height) / loaded->h);
        fit_width = std::max(1, static_cast<int>(std::lround(loaded->w * scale)));
        fit_height = std::max(1, static_cast<int>(std::lround(loaded->h * scale)));
    }
    SurfacePtr scaled = scale_surface(*loaded, fit_width, fit_height);
    if (!scaled) return entry;
    if (radius > 0) round_corners(*scaled, radius);
    entry.texture = make_texture(renderer_, *scaled);
    if (entry.texture) {
        entry.width = fit_width;
        entry.height = fit_height;
    }
    return entry;
}

} // namespace engine::sdl::detail
