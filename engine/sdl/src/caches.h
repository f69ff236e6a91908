#pragma once
// Texture caches of the SDL renderer (internal). Every texture is made at the exact pixel size
// it is drawn at, so drawing is a plain copy; the software renderer is two to three times
// slower when it scales while drawing.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/engine.h"
#include "engine/ui.h"

namespace engine::sdl::detail {

struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// A cached texture; `texture` is null for something that could not be made (so that it is
/// not tried again every frame).
struct Entry {
    TexturePtr texture;
    int width = 0, height = 0;
};

/// Entries by key, least recently used first out once the cache holds more than its budget.
class TextureCache {
public:
    explicit TextureCache(std::size_t budget_bytes) : budget_(budget_bytes) {}
    /// The entry for `key`, made by `make` on a miss.
    const Entry& get(const std::string& key, const std::function<Entry()>& make);
    void clear();
    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return entries_.size(); }

private:
    struct Slot {
        std::string key;
        Entry entry;
    };
    std::list<Slot> order_;   // most recently used at the front
    std::unordered_map<std::string, std::list<Slot>::iterator> entries_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
};

/// A white ARGB surface whose alpha is the antialiased coverage of a rounded rectangle.
SurfacePtr make_rounded_rect(int width, int height, int radius);
/// Multiplies a 32-bit ARGB surface's alpha by the coverage of a rounded rectangle.
void round_corners(SDL_Surface& surface, int radius);
/// Scales a 32-bit ARGB surface to the given size with good quality (alpha-correct halving
/// steps, then one linear step).
SurfacePtr scale_surface(SDL_Surface& source, int width, int height);
/// A texture from a surface, blending on.
TexturePtr make_texture(SDL_Renderer& renderer, SDL_Surface& surface);

/// Loads pictures by sprite name, pre-scaled to their drawn size.
class Pictures {
public:
    Pictures(SDL_Renderer& renderer, const Sprites& sprites);
    /// The picture of `sprite` fitted into width x height pixels (kept in proportion when
    /// `preserve_aspect`), with rounded corners when radius > 0.
    const Entry& get(const std::string& sprite, int width, int height, int radius, bool preserve_aspect);
    void clear() { cache_.clear(); }
    const TextureCache& cache() const { return cache_; }

private:
    Entry load(const std::string& sprite, int width, int height, int radius, bool preserve_aspect);
    SDL_Renderer& renderer_;
    const Sprites& sprites_;
    TextureCache cache_;
};

/// Rounded corners as white textures, tinted when drawn: a circle whose quarters are the four
/// corners of every rounded rectangle of that radius (the straight parts are plain fills).
class Shapes {
public:
    explicit Shapes(SDL_Renderer& renderer);
    /// A white circle of diameter 2 * radius.
    const Entry& circle(int radius);
    void clear() { cache_.clear(); }
    const TextureCache& cache() const { return cache_; }

private:
    SDL_Renderer& renderer_;
    TextureCache cache_;
};

/// Texts rendered white once per (string, size, weight, box) and tinted when drawn, so a colour
/// change does not render them again.
class Texts {
public:
    Texts(SDL_Renderer& renderer, std::filesystem::path fonts_folder);
    ~Texts();
    /// The text fitted to a box of box_width x box_height pixels: a line that is too wide, or
    /// wrapped lines that are too tall, are set in a smaller size.
    const Entry& get(const std::string& text, int pixel_size, ui::Text::Weight weight, bool wrap, ui::Text::Align align,
                     int box_width, int box_height);
    /// False when the fonts could not be opened (texts are then not drawn); see error().
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    void clear() { cache_.clear(); }
    const TextureCache& cache() const { return cache_; }

private:
    TTF_Font* font(ui::Text::Weight weight, int pixel_size);
    Entry render(const std::string& text, int pixel_size, ui::Text::Weight weight, bool wrap, ui::Text::Align align,
                 int box_width, int box_height);

    SDL_Renderer& renderer_;
    std::filesystem::path folder_;
    std::unordered_map<int, TTF_Font*> fonts_;   // key: pixel size * 2 + weight
    TextureCache cache_;
    bool ready_ = false;
    bool started_ttf_ = false;
    std::string error_;
};

} // namespace engine::sdl::detail
