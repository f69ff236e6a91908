/*
 * Turns surfaces into textures and keeps finished entries in a cache bounded by a byte budget. A
 * lookup goes through get(), which finds the entry by its key or has the caller make it, and trims
 * the cache after an insertion. order_ holds the slots, most recently used first, and entries_
 * maps each key to its place in that list, so the two must change together.
 */
#include <algorithm>
#include <cmath>

#include "caches.h"

namespace engine::sdl::detail {

std::uint32_t pack_colour(const ui::Color& colour) {
    const auto channel = [](float value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
    };
    return channel(colour.r) << 24 | channel(colour.g) << 16 | channel(colour.b) << 8 | channel(colour.a);
}

// Pixels hold alpha in their top byte, colour holds it in the lowest, hence the different shifts.
// A channel of 200 tinted by 128 becomes 25600 / 255 = 100.
void multiply(SDL_Surface& surface, std::uint32_t colour) {
    if (colour == kOpaqueWhite) return;
    const Uint32 r = colour >> 24, g = (colour >> 16) & 0xFF, b = (colour >> 8) & 0xFF, a = colour & 0xFF;
    for (int y = 0; y < surface.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface.pixels) + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            // The same rounding as SDL's own tinting while drawing, so the look does not move.
            const Uint32 p = row[x];
            row[x] = ((p >> 24) * a / 255) << 24 | (((p >> 16) & 0xFF) * r / 255) << 16 |
                     (((p >> 8) & 0xFF) * g / 255) << 8 | ((p & 0xFF) * b / 255);
        }
    }
}

TexturePtr make_texture(SDL_Renderer& renderer, SDL_Surface& surface) {
    TexturePtr texture(SDL_CreateTextureFromSurface(&renderer, &surface));
    if (texture) SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    return texture;
}

const Entry& TextureCache::get(const std::string& key, const std::function<Entry()>& make) {
    if (auto found = entries_.find(key); found != entries_.end()) {
        // splice relinks the node without copying it, so the iterator kept in entries_ stays
        // valid.
        order_.splice(order_.begin(), order_, found->second);
        found->second->frame = frame_;
        return found->second->entry;
    }
    // An empty entry is stored too, at a cost of 0 bytes, so a failed make() is not repeated at
    // each lookup.
    order_.push_front(Slot{key, make(), frame_});
    entries_[key] = order_.begin();
    bytes_ += static_cast<std::size_t>(order_.front().entry.width) *
              static_cast<std::size_t>(order_.front().entry.height) * 4;
    trim();
    return order_.front().entry;
}

// Stops at the first slot used in the current frame, even over budget, because references from
// get() may still be in use.
void TextureCache::trim() {
    while (bytes_ > budget_ && !order_.empty() && order_.back().frame != frame_) {
        const Slot& last = order_.back();
        bytes_ -= static_cast<std::size_t>(last.entry.width) * static_cast<std::size_t>(last.entry.height) * 4;
        // The key lives inside the slot, so the map entry goes before the slot does.
        entries_.erase(last.key);
        order_.pop_back();
        ++evictions_;
    }
}

void TextureCache::set_budget(std::size_t budget_bytes) {
    budget_ = budget_bytes;
    trim();
}

void TextureCache::clear() {
    entries_.clear();
    order_.clear();
    bytes_ = 0;
}

}   // namespace engine::sdl::detail
