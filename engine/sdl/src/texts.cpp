#include <algorithm>
#include <cmath>

#include "caches.h"

namespace engine::sdl::detail {

namespace {
constexpr int kSmallestSize = 8;

const char* font_file(ui::Text::Weight weight) {
    return weight == ui::Text::Weight::Bold ? "Quicksand-Bold.ttf" : "Quicksand-Medium.ttf";
}

int wrapped_align(ui::Text::Align align) {
    switch (align) {
    case ui::Text::Align::Left: return TTF_WRAPPED_ALIGN_LEFT;
    case ui::Text::Align::Center: return TTF_WRAPPED_ALIGN_CENTER;
    case ui::Text::Align::Right: return TTF_WRAPPED_ALIGN_RIGHT;
    }
    return TTF_WRAPPED_ALIGN_CENTER;
}
} // namespace

Texts::Texts(SDL_Renderer& renderer, std::filesystem::path fonts_folder)
    : renderer_(renderer), folder_(std::move(fonts_folder)), cache_(32u << 20) {
    // SDL_ttf counts its starts: every renderer starts it and stops it once.
    if (TTF_Init() != 0) {
        error_ = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return;
    }
    started_ttf_ = true;
    for (auto weight : {ui::Text::Weight::Regular, ui::Text::Weight::Bold}) {
        if (!font(weight, 44)) {
            error_ = "cannot open the font " + (folder_ / font_file(weight)).string() + ": " + TTF_GetError();
            return;
        }
    }
    ready_ = true;
}

Texts::~Texts() {
    cache_.clear();
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    if (started_ttf_) TTF_Quit();
}

TTF_Font* Texts::font(ui::Text::Weight weight, int pixel_size) {
    const int key = pixel_size * 2 + (weight == ui::Text::Weight::Bold ? 1 : 0);
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
    TTF_Font* opened = TTF_OpenFont((folder_ / font_file(weight)).string().c_str(), pixel_size);
    if (opened) {
        TTF_SetFontHinting(opened, TTF_HINTING_LIGHT);
        fonts_[key] = opened;
    }
    return opened;
}

const Entry& Texts::get(const std::string& text, int pixel_size, ui::Text::Weight weight, bool wrap, ui::Text::Align align,
                        int box_width, int box_height) {
    std::string key = text;
    key += '\x1f' + std::to_string(pixel_size) + (weight == ui::Text::Weight::Bold ? "b" : "r") + std::to_string(box_width);
    if (wrap) key += "w" + std::to_string(box_height) + std::to_string(static_cast<int>(align));
    return cache_.get(key, [&] { return render(text, pixel_size, weight, wrap, align, box_width, box_height); });
}

Entry Texts::render(const std::string& text, int pixel_size, ui::Text::Weight weight, bool wrap, ui::Text::Align align,
                    int box_width, int box_height) {
    Entry entry;
    if (!ready_) return entry;
    const SDL_Color white{255, 255, 255, 255};
    SurfacePtr surface;
    int size = std::max(kSmallestSize, pixel_size);
    if (wrap && box_width > 0) {
        // Wrapped lines taller than their box are set smaller until they fit.
        for (int attempt = 0; attempt < 12; ++attempt) {
            TTF_Font* face = font(weight, size);
            if (!face) return entry;
            TTF_SetFontWrappedAlign(face, wrapped_align(align));
            surface.reset(TTF_RenderUTF8_Blended_Wrapped(face, text.c_str(), white, static_cast<Uint32>(box_width)));
            if (!surface || surface->h <= box_height || size <= kSmallestSize) break;
            size = std::max(kSmallestSize, static_cast<int>(size * 0.9));
        }
    } else {
        // A line wider than its box is set smaller to fit (long names, long translations).
        for (int attempt = 0; attempt < 6; ++attempt) {
            TTF_Font* face = font(weight, size);
            if (!face) return entry;
            surface.reset(TTF_RenderUTF8_Blended(face, text.c_str(), white));
            if (!surface || box_width <= 0 || surface->w <= box_width || size <= kSmallestSize) break;
            size = std::max(kSmallestSize, std::min(size - 1, static_cast<int>(size * static_cast<double>(box_width) / surface->w)));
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

} // namespace engine::sdl::detail
