#pragma once
// Texture caches of the SDL renderer (internal). Every texture is made at the exact pixel size
// and in the exact colour it is drawn in, so drawing is a plain blend: the software renderer
// is two to three times slower when it scales or tints while drawing.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "engine/sdl/renderer.h"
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
    /// A picture opaque but for its rounded corners: the side of the corner squares that hold
    /// every see-through pixel (its body is drawn as plain copies, the fast path, and only the
    /// corners blended); -1 for any other picture.
    int opaque_corner = -1;
};

/// Entries by key, least recently used first out once the cache holds more than its budget.
/// What the frame being drawn uses is never dropped, even over the budget: a screen that needs
/// more than the budget (a very large window) is not made again texture by texture each frame.
class TextureCache {
public:
    explicit TextureCache(std::size_t budget_bytes) : budget_(budget_bytes) {}
    /// The entry for `key`, made by `make` on a miss.
    const Entry& get(const std::string& key, const std::function<Entry()>& make);
    /// A new frame begins: what the previous one used may now be dropped.
    void begin_frame() { ++frame_; }
    /// Changes the budget, dropping what no longer fits.
    void set_budget(std::size_t budget_bytes);
    void clear();
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }
    std::size_t size() const { return entries_.size(); }
    /// Entries dropped to keep within the budget since creation.
    std::size_t evictions() const { return evictions_; }

private:
    struct Slot {
        std::string key;
        Entry entry;
        std::uint64_t frame;   // the last frame that used it
    };
    void trim();
    std::list<Slot> order_;   // most recently used at the front
    std::unordered_map<std::string, std::list<Slot>::iterator> entries_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::size_t evictions_ = 0;
    std::uint64_t frame_ = 0;
};

/// An ARGB surface of one colour (packed) whose alpha is also the antialiased coverage of a
/// rounded rectangle.
SurfacePtr make_rounded_rect(int width, int height, int radius, std::uint32_t colour = 0xFFFFFFFFu);
/// Multiplies a 32-bit ARGB surface's alpha by the coverage of a rounded rectangle.
void round_corners(SDL_Surface& surface, int radius);
/// Scales a 32-bit ARGB surface to the given size with good quality (alpha-correct halving
/// steps, then one linear step).
SurfacePtr scale_surface(SDL_Surface& source, int width, int height);
/// A texture from a surface, blending on.
TexturePtr make_texture(SDL_Renderer& renderer, SDL_Surface& surface);

/// A colour as 0xRRGGBBAA, each channel rounded to 0..255.
std::uint32_t pack_colour(const ui::Color& colour);
inline constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
/// Multiplies every pixel of a 32-bit ARGB surface by a packed colour (a tint baked in).
void multiply(SDL_Surface& surface, std::uint32_t colour);

/// Loads pictures by sprite name, pre-scaled to their drawn size and tinted in their drawn
/// colour. A picture that is missing, broken or too large to be of use is drawn as a
/// placeholder and reported once in the log.
class Pictures {
public:
    Pictures(SDL_Renderer& renderer, const Sprites& sprites, Log& log, std::size_t budget_bytes);
    /// The picture of `sprite` fitted into width x height pixels (kept in proportion when
    /// `preserve_aspect`), with rounded corners when radius > 0, in `colour` (packed).
    const Entry& get(const std::string& sprite, int width, int height, int radius, bool preserve_aspect,
                     std::uint32_t colour);
    void clear() { cache_.clear(); }
    TextureCache& cache() { return cache_; }
    const TextureCache& cache() const { return cache_; }

private:
    Entry load(const std::string& sprite, int width, int height, int radius, bool preserve_aspect,
               std::uint32_t colour);
    SurfacePtr decode(const std::string& sprite, int width, int height);
    std::string identity(const std::string& sprite) const;
    Entry placeholder(int width, int height, int radius, bool preserve_aspect);
    SDL_Renderer& renderer_;
    const Sprites& sprites_;
    Log& log_;
    TextureCache cache_;
    std::set<std::string, std::less<>> broken_;   // sprites reported once, drawn as placeholders
};

/// Rounded corners in their drawn colour: a circle whose quarters are the four corners of
/// every rounded rectangle of that radius and colour (the straight parts are plain fills).
class Shapes {
public:
    Shapes(SDL_Renderer& renderer, std::size_t budget_bytes);
    /// A circle of diameter 2 * radius in `colour` (packed), antialiased at its edge.
    const Entry& circle(int radius, std::uint32_t colour);
    /// An opaque strip `width` pixels wide and kStripRows high in `colour` (its alpha ignored),
    /// drawn with a see-through factor.
    const Entry& strip(int width, std::uint32_t colour);
    static constexpr int kStripRows = 32;
    void clear() { cache_.clear(); }
    TextureCache& cache() { return cache_; }
    const TextureCache& cache() const { return cache_; }

private:
    SDL_Renderer& renderer_;
    TextureCache cache_;
};

class Fonts;

/// What a text looks like once set: the string, its size in output pixels and its colour.
struct TextLook {
    const std::string& text;
    int pixel_size;
    ui::Text::Weight weight;
    bool wrap;
    ui::Text::Align align;
    std::uint32_t colour;   // packed
};

/// One line of text at `size`, in the game's font with fallbacks for the letters it lacks.
SurfacePtr render_line(Fonts& fonts, const std::string& text, ui::Text::Weight weight, int size, SDL_Color colour);
/// Text wrapped at `box_width`, its lines aligned as asked.
SurfacePtr render_wrapped(Fonts& fonts, const std::string& text, ui::Text::Weight weight, int size, SDL_Color colour,
                          int box_width, ui::Text::Align align);

/// Texts rendered once per (string, size, weight, box, colour) in their final colour.
class Texts {
public:
    Texts(SDL_Renderer& renderer, std::filesystem::path fonts_folder, std::vector<FontFiles> fallbacks,
          std::size_t budget_bytes);
    ~Texts();
    /// The text fitted to a box of box_width x box_height pixels: a line that is too wide, or
    /// wrapped lines that are too tall, are set in a smaller size.
    const Entry& get(const TextLook& look, int box_width, int box_height);
    /// False when the fonts could not be opened (texts are then not drawn); see error().
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    void clear() { cache_.clear(); }
    TextureCache& cache() { return cache_; }
    const TextureCache& cache() const { return cache_; }
    /// Font files open now.
    int open_fonts() const;

private:
    Entry render(const TextLook& look, int box_width, int box_height);

    SDL_Renderer& renderer_;
    std::unique_ptr<Fonts> fonts_;
    TextureCache cache_;
    bool ready_ = false;
    bool started_ttf_ = false;
    std::string error_;
};

}   // namespace engine::sdl::detail
