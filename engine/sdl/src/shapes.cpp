/*
 * Makes rounded shapes as pixels in memory, rounds the corners of existing surfaces, and keeps
 * circles and plain strips as cached textures. Both rounding functions limit the radius first and
 * then visit just the corner squares, scaling alpha by how much of each pixel the shape covers.
 * Colours arrive with alpha in the low byte, while the ARGB surfaces hold it in the top one.
 */
#include <algorithm>
#include <cmath>

#include "caches.h"

namespace engine::sdl::detail {

namespace {

// Coverage (0..1) of the pixel at (x, y) by a rounded rectangle of that size: 1 away from the
// corners, the antialiased distance to the corner's circle inside them.
float coverage(int x, int y, int width, int height, int radius) {
    // Measured from the pixel's centre.
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const float r = static_cast<float>(radius);
    float cx, cy;
    // Picks the centre of the nearest corner circle. A pixel between the centres on either axis is
    // fully covered.
    if (px < r) cx = r;
    else if (px > static_cast<float>(width) - r) cx = static_cast<float>(width) - r;
    else return 1;
    if (py < r) cy = r;
    else if (py > static_cast<float>(height) - r) cy = static_cast<float>(height) - r;
    else return 1;
    const float distance = std::hypot(px - cx, py - cy);
    // The edge fades over one pixel: with r = 10, a distance of 9.5 gives 1, 10 gives 0.5 and 10.5
    // gives 0.
    return std::clamp(r - distance + 0.5f, 0.0f, 1.0f);
}

// Calls `each(x, y, coverage)` for the pixels of the corner squares only.
template <typename Each>
void for_corner_pixels(int width, int height, int radius, Each each) {
    for (int y = 0; y < height; ++y) {
        const bool corner_row = y < radius || y >= height - radius;
        if (!corner_row) continue;
        for (int x = 0; x < width; ++x) {
            if (x >= radius && x < width - radius) {
                // Jumps over the straight middle: with width 100 and radius 10, x goes from 10 to
                // 89 and the loop's step makes it 90, the first column of the right corner.
                x = width - radius - 1;
                continue;
            }
            each(x, y, coverage(x, y, width, height, radius));
        }
    }
}

int clamp_radius(int width, int height, int radius) { return std::clamp(radius, 0, std::min(width, height) / 2); }

}   // namespace

SurfacePtr make_rounded_rect(int width, int height, int radius, std::uint32_t colour) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return nullptr;
    radius = clamp_radius(width, height, radius);
    auto* pixels = static_cast<unsigned char*>(surface->pixels);
    // For example, 0x336699FF splits into 0x336699 and alpha 0xFF.
    const Uint32 rgb = colour >> 8, alpha = colour & 0xFF;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + y * surface->pitch);
        // The colour bits stay set even where the corners become transparent, so filtering brings
        // in no dark fringe.
        std::fill(row, row + width, (alpha << 24) | rgb);
    }
    for_corner_pixels(width, height, radius, [&](int x, int y, float cover) {
        auto* pixel = reinterpret_cast<Uint32*>(pixels + y * surface->pitch) + x;
        *pixel = (static_cast<Uint32>(std::lround(cover * static_cast<float>(alpha))) << 24) | rgb;
    });
    return surface;
}

// The surface must have 32-bit pixels with alpha in the top byte.
void round_corners(SDL_Surface& surface, int radius) {
    radius = clamp_radius(surface.w, surface.h, radius);
    if (radius <= 0) return;
    auto* pixels = static_cast<unsigned char*>(surface.pixels);
    for_corner_pixels(surface.w, surface.h, radius, [&](int x, int y, float cover) {
        auto* pixel = reinterpret_cast<Uint32*>(pixels + y * surface.pitch) + x;
        // Scales the alpha already there, so a picture's own transparency survives: 128 at half
        // coverage becomes 64.
        const auto alpha = static_cast<Uint32>(std::lround(static_cast<float>(*pixel >> 24) * cover));
        *pixel = (alpha << 24) | (*pixel & 0x00FFFFFFu);
    });
}

Shapes::Shapes(SDL_Renderer& renderer, std::size_t budget_bytes) : renderer_(renderer), cache_(budget_bytes) {}

const Entry& Shapes::circle(int radius, std::uint32_t colour) {
    return cache_.get(std::to_string(radius) + '#' + std::to_string(colour), [&] {
        Entry entry;
        SurfacePtr surface = make_rounded_rect(2 * radius, 2 * radius, radius, colour);
        // An entry without a texture tells the caller to fall back to a plain fill.
        if (!surface) return entry;
        entry.texture = make_texture(renderer_, *surface);
        entry.width = entry.height = 2 * radius;
        return entry;
    });
}

const Entry& Shapes::strip(int width, std::uint32_t colour) {
    // The prefix keeps these keys apart from those of circle(), which also join a number and a
    // colour.
    return cache_.get("strip" + std::to_string(width) + '#' + std::to_string(colour), [&] {
        Entry entry;
        SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, kStripRows, 32, SDL_PIXELFORMAT_RGB888));
        if (!surface) return entry;
        SDL_FillRect(surface.get(), nullptr,
                     SDL_MapRGB(surface->format, colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF));
        entry.texture.reset(SDL_CreateTextureFromSurface(&renderer_, surface.get()));
        if (!entry.texture) return entry;
        // A surface without alpha gives a texture that does not blend, and the alpha factor would
        // then have no effect.
        SDL_SetTextureBlendMode(entry.texture.get(), SDL_BLENDMODE_BLEND);
        entry.width = width;
        entry.height = kStripRows;
        return entry;
    });
}

}   // namespace engine::sdl::detail
