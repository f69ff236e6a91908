#pragma once
// The reference canvas scaled to fit the window. A window taller than the canvas's shape gets a
// taller canvas of the same width (the scene's layout shares the extra height out: top bars on
// the top edge, the banner on the bottom one); a wider window shows the canvas centred across.
// The renderer extends the canvas's full-size fills (the background, a backdrop) over the spare
// sides, so the game reaches every edge of any window shape.
#include "engine/ui.h"

namespace engine::sdl {

/// A pixel rectangle of the output (window or off-screen picture).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Viewport {
    float scale = 1;   // output pixels per canvas pixel
    float offset_x = 0, offset_y = 0;
    PixelRect area;   // where the canvas lands on the output
    // The canvas laid out for this output: the reference width, and the reference height or
    // more on an output taller than the reference shape.
    float canvas_width = 0, canvas_height = 0;

    /// Fits a canvas of `canvas_width` x `canvas_height` into an output of that many pixels: on
    /// a taller output the canvas grows to its height (canvas_width x output_height /
    /// output_width), so it meets every edge.
    static Viewport fit(float canvas_width, float canvas_height, int output_width, int output_height);

    /// The output pixels of a canvas rect. Sizes are rounded on their own, so a rect that only
    /// moves (a slide) keeps the same pixel size and its cached texture.
    PixelRect to_pixels(const ui::Rect& rect) const;
    /// The output pixels of a canvas rect with each edge rounded on its own: neighbouring
    /// clip areas then meet without a gap.
    PixelRect to_pixel_edges(const ui::Rect& rect) const;
    /// The canvas point under an output pixel.
    void to_canvas(float pixel_x, float pixel_y, float& canvas_x, float& canvas_y) const;
    /// The laid-out canvas, at the origin.
    ui::Rect canvas() const { return {0, 0, canvas_width, canvas_height}; }
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

}   // namespace engine::sdl
