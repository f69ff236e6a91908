/*
 * Turns a sprite's name and drawn size into a texture ready to draw. get builds a cache key and
 * passes load as the way to fill it; load decodes the picture, scales it, rounds its corners,
 * applies the colour and uploads the result. A picture that decode refuses is remembered in
 * broken_ and drawn as a placeholder from then on. The pixel helpers read each pixel as one 32-bit
 * ARGB value, so decode converts every picture to that format before they see it.
 */
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "caches.h"
#include "engine/sdl/picture_file.h"

namespace engine::sdl::detail {

namespace {

void premultiply(SDL_Surface& surface) {
    for (int y = 0; y < surface.h; ++y) {
        // Rows are stepped by pitch, in bytes, because a row may be padded beyond its pixels.
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            const Uint32 p = row[x], a = p >> 24;
            if (a == 255) continue;
            // At alpha 128 a red of 200 becomes 200 * 128 / 255 = 100.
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
            // Clear pixels have no colour to restore, and their alpha of 0 would be a division by
            // zero.
            if (a == 255 || a == 0) continue;
            // Adding a / 2 rounds to nearest: 100 at alpha 128 comes back as 199. Rounding can
            // leave a channel above its alpha, and 101 at alpha 100 would give 258; the cap keeps
            // that from spilling into the neighbouring channel.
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
    // Lower-cased so that ".SVG" counts too; the unsigned char parameter matters because tolower
    // is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".svg";
}

// The side of the smallest corner squares holding every pixel that is not opaque, or -1 when
// the see-through part is more than a rim of rounded corners (an icon with a clear background).
int see_through_corner(const SDL_Surface& surface) {
    const int w = surface.w, h = surface.h, largest = std::min(w, h) / 4;
    int corner = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(surface.pixels) + y * surface.pitch);
        const int dy = std::min(y, h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) == 0xFF) continue;
            // The distance to the nearest side edge or to the nearest top or bottom edge,
            // whichever is larger, plus one. In a 100 x 80 picture the limit is 20: a clear pixel
            // at (3, 5) needs a corner of 6, while one at (50, 0) needs 50 and gives -1.
            const int needed = std::max(std::min(x, w - 1 - x), dy) + 1;
            if (needed > largest) return -1;
            corner = std::max(corner, needed);
        }
    }
    return corner;
}

SurfacePtr to_argb(SurfacePtr surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
    return SurfacePtr(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

}   // namespace

SurfacePtr scale_surface(SDL_Surface& source, int width, int height) {
    // Even at the same size the caller gets a copy of its own, and the source is never changed.
    if (source.w == width && source.h == height) return SurfacePtr(SDL_DuplicateSurface(&source));
    // Filtering premultiplied colours keeps transparent pixels from darkening the edges.
    SurfacePtr current(SDL_DuplicateSurface(&source));
    if (!current) return nullptr;
    premultiply(*current);
    // Halving first averages every source pixel; one big linear step would skip most of them.
    while (current->w >= 2 * width && current->h >= 2 * height) {
        // From 1000 to 100 pixels a side this goes through 500, 250 and 125, and the final stretch
        // does the rest.
        SurfacePtr half = stretch(*current, std::max(1, current->w / 2), std::max(1, current->h / 2));
        if (!half) return nullptr;
        current = std::move(half);
    }
    SurfacePtr out =
        current->w == width && current->h == height ? std::move(current) : stretch(*current, width, height);
    if (out) unpremultiply(*out);
    return out;
}

Pictures::Pictures(SDL_Renderer& renderer, const Sprites& sprites, Log& log, std::size_t budget_bytes)
    : renderer_(renderer), sprites_(sprites), log_(log), cache_(budget_bytes) {}

const Entry& Pictures::get(const std::string& sprite, int width, int height, int radius, bool preserve_aspect,
                           std::uint32_t colour) {
    std::string key = identity(sprite);
    // For example "logo|64x32r8p": size, corner radius, then p for a kept aspect or s for a
    // stretched picture. Whatever changes the pixels must be part of the key, or two different
    // drawings would share one texture.
    key += '|' + std::to_string(width) + 'x' + std::to_string(height) + 'r' + std::to_string(radius) +
           (preserve_aspect ? "p" : "s");
    if (colour != kOpaqueWhite) key += '#' + std::to_string(colour);
    return cache_.get(key, [&] { return load(sprite, width, height, radius, preserve_aspect, colour); });
}

SurfacePtr Pictures::decode(const std::string& sprite, int width, int height) {
    const std::filesystem::path* file = sprites_.file(sprite);
    // A picture file wins over a picture held in memory under the same name.
    const Sprites::Picture* held = file ? nullptr : sprites_.picture(sprite);
    const std::string where = file ? " (" + file->string() + ")" : "";
    const auto refuse = [&](const std::string& why) {
        // The mark includes the version, so a replacement picture in memory gets a fresh try.
        broken_.insert(identity(sprite));
        log_.warning("picture \"" + sprite + "\"" + where + " " + why + "; a placeholder is drawn instead");
        return nullptr;
    };
    if (!file && !held) return refuse("has no picture file");
    SurfacePtr loaded;
    if (!held && is_svg(*file)) {
        // Vector pictures are rendered at the size they are drawn at.
        if (SDL_RWops* rw = SDL_RWFromFile(file->string().c_str(), "rb")) {
            loaded.reset(IMG_LoadSizedSVG_RW(rw, width, height));
            // The SVG loader leaves the stream open, unlike IMG_Load_RW below, whose 1 makes it
            // close its own.
            SDL_RWclose(rw);
        }
    } else {
        // The size comes from the header first: a picture too large is never decoded.
        auto size = held ? picture::try_read_size(*held->bytes) : picture::try_read_file_size(*file);
        if (!size) return refuse(size.error());
        if (Status fits = check_picture_size(size.value()); !fits) return refuse(fits.error());
        // Downloaded pictures (PNG or JPEG) are decoded from memory.
        if (held) {
            if (SDL_RWops* rw = SDL_RWFromConstMem(held->bytes->data(), static_cast<int>(held->bytes->size())))
                loaded.reset(IMG_Load_RW(rw, 1));
        } else {
            loaded.reset(IMG_Load(file->string().c_str()));
        }
    }
    loaded = to_argb(std::move(loaded));
    // to_argb passes null through, so this one check covers a failed open, decode or conversion.
    if (!loaded) return refuse(std::string("cannot be decoded: ") + IMG_GetError());
    return loaded;
}

std::string Pictures::identity(const std::string& sprite) const {
    // A picture held in memory may be replaced under the same name: its version tells them apart.
    const Sprites::Picture* held = sprites_.picture(sprite);
    return held ? sprite + '#' + std::to_string(held->version) : sprite;
}

Entry Pictures::load(const std::string& sprite, int width, int height, int radius, bool preserve_aspect,
                     std::uint32_t colour) {
    // Every new size or colour has a key of its own and comes here again; this check spares a
    // broken picture another decode and another warning.
    if (broken_.contains(identity(sprite))) return placeholder(width, height, radius, preserve_aspect);
    SurfacePtr loaded = decode(sprite, width, height);
    if (!loaded) return placeholder(width, height, radius, preserve_aspect);
    Entry entry;
    int fit_width = width, fit_height = height;
    if (preserve_aspect && loaded->w > 0 && loaded->h > 0) {
        // The smaller ratio fits both sides: 200 x 100 into 50 x 50 gives 0.25, so 50 x 25. A very
        // thin picture still keeps at least one pixel a side.
        const double scale = std::min(static_cast<double>(width) / loaded->w, static_cast<double>(height) / loaded->h);
        fit_width = std::max(1, static_cast<int>(std::lround(loaded->w * scale)));
        fit_height = std::max(1, static_cast<int>(std::lround(loaded->h * scale)));
    }
    SurfacePtr scaled = scale_surface(*loaded, fit_width, fit_height);
    if (!scaled) return entry;
    // Rounded after scaling, so the radius is in drawn pixels, and before see_through_corner
    // measures the result.
    if (radius > 0) round_corners(*scaled, radius);
    multiply(*scaled, colour);
    entry.texture = make_texture(renderer_, *scaled);
    if (entry.texture) {
        entry.opaque_corner = see_through_corner(*scaled);
        entry.width = fit_width;
        entry.height = fit_height;
    }
    return entry;
}

Entry Pictures::placeholder(int width, int height, int radius, bool preserve_aspect) {
    // A grey tile with a darker cross: plainly not a logo, and it takes the picture's place.
    if (preserve_aspect) width = height = std::min(width, height);
    Entry entry;
    SurfacePtr surface = make_rounded_rect(width, height, radius, 0xD8D2CAFFu);
    if (!surface) return entry;
    // A 240 x 120 tile gets 5 pixels, and small tiles never go below 2.
    const int thickness = std::max(2, std::min(width, height) / 24);
    auto* pixels = static_cast<unsigned char*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + y * surface->pitch);
        // Scaled by width / height so the cross meets the corners of any tile: at 200 x 100, row
        // 50 gives columns 100 and 99.
        const int on_diagonal = static_cast<int>(std::lround(static_cast<double>(y) * width / height));
        for (int x : {on_diagonal, width - 1 - on_diagonal}) {
            for (int dx = -thickness / 2; dx <= thickness / 2; ++dx) {
                const int at = x + dx;
                // Pixels that are not fully opaque are skipped, so the cross does not paint over
                // the tile's rounded corners.
                if (at >= 0 && at < width && (row[at] >> 24) == 0xFF) row[at] = 0xFF9C9288u;
            }
        }
    }
    entry.texture = make_texture(renderer_, *surface);
    if (entry.texture) {
        entry.width = width;
        entry.height = height;
    }
    return entry;
}

}   // namespace engine::sdl::detail
