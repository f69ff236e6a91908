#pragma once
// Draws the UI tree with SDL2's renderer: the reference canvas scaled and letterboxed to the
// output, pictures and texts from caches of textures made at their drawn size, and damage
// tracking (a frame whose draw list equals the previous one is not drawn again).
//
// The same code draws into a window (engine/sdl/window.h) or off-screen into a picture in
// memory, with the software renderer and without a display (tests, benchmarks).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/result.h"
#include "engine/sdl/draw_list.h"
#include "engine/sdl/viewport.h"
#include "engine/ui.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace engine::sdl {

namespace detail {
struct Entry;
}

/// A font family's two files; an empty `bold` uses `regular` for bold texts too.
struct FontFiles {
    std::filesystem::path regular, bold;
};

/// Fonts on this system that have the letters the game's font lacks (DejaVu Sans: emoji,
/// Hebrew, Greek, Cyrillic, ...), best first. Only looks for the files; nothing is opened.
std::vector<FontFiles> system_fallback_fonts();

/// The most memory the texture caches hold at a 1080 x 1920 output, in bytes (in proportion
/// to the area for any other output). Each drops its least recently drawn textures beyond it, never one that
/// the frame being drawn uses. Every screen and panel seen once takes about 10 MB of pictures,
/// 5 MB of texts and 1 MB of shapes; a logo grid about 4 MB of pictures.
struct CacheBudget {
    std::size_t picture_bytes = std::size_t{12} << 20;
    std::size_t text_bytes = std::size_t{6} << 20;
    std::size_t shape_bytes = std::size_t{1} << 20;
};

struct RendererOptions {
    float canvas_width = 1080, canvas_height = 1920;
    std::filesystem::path fonts_folder;            // Quicksand-Medium.ttf and Quicksand-Bold.ttf
    std::vector<FontFiles> fallback_fonts;         // empty: system_fallback_fonts()
    ui::Color letterbox{0.11f, 0.10f, 0.13f, 1};   // beside the canvas when no fill spans it
    CacheBudget cache_budget;
};

/// One pixel of the output, 0 to 255 per channel.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

class Renderer {
public:
    enum class Redraw { IfChanged, Always };

    /// A renderer drawing into a width x height picture in memory (software renderer; needs no
    /// display and no video subsystem).
    static Result<std::unique_ptr<Renderer>> try_create_offscreen(Engine& engine, int width, int height,
                                                                  RendererOptions options);
    /// A renderer drawing into `renderer` (a window's), which it does not own.
    static Result<std::unique_ptr<Renderer>> try_create(Engine& engine, SDL_Renderer& renderer,
                                                        RendererOptions options);

    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Lays `root` out on the canvas and draws it. With Redraw::IfChanged nothing is drawn
    /// when the frame would look like the previous one; returns whether it drew.
    bool draw(ui::Node& root, Redraw redraw = Redraw::IfChanged);
    /// Shows what was drawn (windows only; off-screen it does nothing).
    void present();

    /// Writes the canvas area of the last drawn frame as a PNG, replacing any earlier file.
    Status save_png(const std::filesystem::path& file);
    /// The output pixel under a canvas point of the last drawn frame.
    Rgba pixel_at(float canvas_x, float canvas_y);

    const Viewport& viewport() const { return viewport_; }
    /// The last frame's draw list.
    const DrawList& draw_list() const { return current_; }
    /// Frames actually drawn (not skipped as unchanged) since creation.
    std::int64_t frames_drawn() const { return frames_drawn_; }
    /// Bytes held by the texture caches.
    std::size_t cached_bytes() const;
    /// What the caches hold and have dropped, for the benchmarks and the tests.
    struct CacheFigures {
        std::size_t picture_bytes, text_bytes, shape_bytes;
        std::size_t entries, evictions;
        int open_fonts;
    };
    CacheFigures cache_figures() const;
    /// Drops every cached texture (they are made again when next drawn).
    void clear_caches();
    /// False when the fonts could not be opened: texts are not drawn. The error says why.
    const std::string& font_error() const;

private:
    struct Caches;
    Renderer(Engine& engine, SDL_Renderer& renderer, RendererOptions options);
    void render_list();
    void fit_caches(int width, int height);
    void draw_item(const DrawItem& item);
    void fill_rounded(const PixelRect& box, int radius, const ui::Color& color);
    void shade(const PixelRect& box, const ui::Color& color);
    void draw_opaque_picture(const detail::Entry& picture, int x, int y);
    static constexpr long kLargeShade = 256 * 256;   // pixels

    Engine& engine_;
    SDL_Renderer* renderer_;
    SDL_Surface* target_ = nullptr;   // off-screen only, owned
    bool owns_renderer_ = false;
    RendererOptions options_;
    Viewport viewport_;
    DrawList current_, previous_;
    bool drawn_once_ = false;
    std::int64_t frames_drawn_ = 0;
    std::unique_ptr<Caches> caches_;
};

}   // namespace engine::sdl
