#include <algorithm>
#include <cmath>

#include "caches.h"
#include "fonts.h"

namespace engine::sdl::detail {

namespace {
constexpr int kSmallestSize = 8;
}   // namespace

Texts::Texts(SDL_Renderer& renderer, std::filesystem::path fonts_folder, std::vector<FontFiles> fallbacks,
             std::size_t budget_bytes)
    : renderer_(renderer), cache_(budget_bytes) {
    // SDL_ttf counts its starts: every renderer starts it and stops it once.
    if (TTF_Init() != 0) {
        error_ = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return;
    }
    started_ttf_ = true;
    fonts_ = std::make_unique<Fonts>(std::move(fonts_folder), std::move(fallbacks));
    if (Status opened = fonts_->try_open(); !opened) {
        error_ = opened.error();
        return;
    }
    ready_ = true;
}

Texts::~Texts() {
    cache_.clear();
    fonts_.reset();
    if (started_ttf_) TTF_Quit();
}

int Texts::open_fonts() const { return fonts_ ? fonts_->open_count() : 0; }

const Entry& Texts::get(const TextLook& look, int box_width, int box_height) {
    std::string key = look.text;
    key += '\x1f' + std::to_string(look.pixel_size) + (look.weight == ui::Text::Weight::Bold ? "b" : "r") +
           std::to_string(box_width) + '#' + std::to_string(look.colour);
    if (look.wrap) key += "w" + std::to_string(box_height) + std::to_string(static_cast<int>(look.align));
    return cache_.get(key, [&] { return render(look, box_width, box_height); });
}

Entry Texts::render(const TextLook& look, int box_width, int box_height) {
    Entry entry;
    if (!ready_) return entry;
    // Set in its final colour: drawing it is then a plain blend, SDL's fast path.
    const SDL_Color colour{static_cast<Uint8>(look.colour >> 24), static_cast<Uint8>(look.colour >> 16),
                           static_cast<Uint8>(look.colour >> 8), static_cast<Uint8>(look.colour)};
    SurfacePtr surface;
    int size = std::max(kSmallestSize, look.pixel_size);
    if (look.wrap && box_width > 0) {
        // Wrapped lines taller than their box are set smaller until they fit.
        for (int attempt = 0; attempt < 12; ++attempt) {
            surface = render_wrapped(*fonts_, look.text, look.weight, size, colour, box_width, look.align);
            if (!surface || surface->h <= box_height || size <= kSmallestSize) break;
            size = std::max(kSmallestSize, static_cast<int>(size * 0.9));
        }
    } else {
        // A line wider than its box is set smaller to fit (long names, long translations).
        for (int attempt = 0; attempt < 6; ++attempt) {
            surface = render_line(*fonts_, look.text, look.weight, size, colour);
            if (!surface || box_width <= 0 || surface->w <= box_width || size <= kSmallestSize) break;
            size = std::max(kSmallestSize,
                            std::min(size - 1, static_cast<int>(size * static_cast<double>(box_width) / surface->w)));
        }
    }
    if (!surface) return entry;
    entry.texture = make_texture(renderer_, *surface);
    if (entry.texture) {
        entry.width = surface->w;
        entry.height = surface->h;
    }
    return entry;
}

}   // namespace engine::sdl::detail
