/*
 * Maps between canvas units and output pixels: fit() works out one scale and offset for an output
 * size, and the other methods apply them in either direction.
 */
#include "engine/sdl/viewport.h"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

// A tall output lengthens the canvas instead of leaving bars: 360x640 on 1080x2400 becomes 360x800
// at scale 3. A wide one keeps the canvas and leaves the sides free: on 1920x1080 the scale is
// 1.6875, the width 607.5 rounds to 608 and the area starts at x 656.
Viewport Viewport::fit(float canvas_width, float canvas_height, int output_width, int output_height) {
    Viewport view;
    view.canvas_width = canvas_width;
    view.canvas_height = canvas_height;
    if (output_width > 0 && output_height > 0)
        view.canvas_height = std::max(
            canvas_height, canvas_width * static_cast<float>(output_height) / static_cast<float>(output_width));
    canvas_height = view.canvas_height;
    view.scale =
        std::min(static_cast<float>(output_width) / canvas_width, static_cast<float>(output_height) / canvas_height);
    const int width = static_cast<int>(std::lround(canvas_width * view.scale));
    const int height = static_cast<int>(std::lround(canvas_height * view.scale));
    // Centred across; on the bottom edge (where the banner belongs) should rounding leave a
    // pixel spare above it.
    view.area = {(output_width - width) / 2, output_height - height, width, height};
    view.offset_x = static_cast<float>(view.area.x);
    view.offset_y = static_cast<float>(view.area.y);
    return view;
}

// Width and height are rounded apart from the position, so a rect keeps its pixel size wherever it
// moves.
PixelRect Viewport::to_pixels(const ui::Rect& rect) const {
    return {static_cast<int>(std::lround(offset_x + rect.x * scale)),
            static_cast<int>(std::lround(offset_y + rect.y * scale)), static_cast<int>(std::lround(rect.width * scale)),
            static_cast<int>(std::lround(rect.height * scale))};
}

// Rounds the edges instead, so neighbours meet without gap or overlap. At scale 1.5 and offset 0,
// x 1 with width 1 covers pixels 2 to 3, and the next rect starts at 3.
PixelRect Viewport::to_pixel_edges(const ui::Rect& rect) const {
    const auto left = static_cast<int>(std::lround(offset_x + rect.x * scale));
    const auto top = static_cast<int>(std::lround(offset_y + rect.y * scale));
    const auto right = static_cast<int>(std::lround(offset_x + (rect.x + rect.width) * scale));
    const auto bottom = static_cast<int>(std::lround(offset_y + (rect.y + rect.height) * scale));
    return {left, top, right - left, bottom - top};
}

void Viewport::to_canvas(float pixel_x, float pixel_y, float& canvas_x, float& canvas_y) const {
    canvas_x = (pixel_x - offset_x) / scale;
    canvas_y = (pixel_y - offset_y) / scale;
}

}   // namespace engine::sdl
