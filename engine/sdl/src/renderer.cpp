/*
 * Lays a UI tree out on a virtual canvas, flattens it into a draw list and paints that list
 * through SDL, skipping the painting when neither the list nor the viewport has changed. draw()
 * stores the viewport and the list that the painting steps, pixel_at() and save_png() read
 * afterwards, so it has to run before them. Pictures, rounded shapes and texts come from three
 * texture caches, at the pixel size they are drawn at. The SDL renderer is either the caller's or
 * an off-screen one owned here along with its surface.
 */
#include "engine/sdl/renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "caches.h"

namespace engine::sdl {

// One pointer holds all three caches, so the destructor can drop their textures in a single step.
// The budgets given here are only starting values: fit_caches() rescales them for every rendered
// frame.
struct Renderer::Caches {
    Caches(SDL_Renderer& renderer, Engine& engine, const RendererOptions& options)
        : pictures(renderer, engine.sprites(), engine.log(), options.cache_budget.picture_bytes),
          shapes(renderer, options.cache_budget.shape_bytes),
          texts(renderer, options.fonts_folder,
                options.fallback_fonts.empty() ? system_fallback_fonts() : options.fallback_fonts,
                options.cache_budget.text_bytes) {}
    detail::Pictures pictures;
    detail::Shapes shapes;
    detail::Texts texts;
};

namespace {

// Clamped before the cast, so a colour above 1 becomes 255 and does not wrap round. For example,
// 0.5 gives 127.5, which rounds to 128.
Uint8 channel(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); }

SDL_Rect to_sdl(const PixelRect& r) { return SDL_Rect{r.x, r.y, r.width, r.height}; }

// A square-cornered fill over the whole canvas, outside any clip: the background or a
// backdrop, drawn over the whole output.
bool spans_canvas(const DrawItem& item, float width, float height) {
    // Purely geometric: a see-through fill passes too. On a canvas 1080 wide, a fill from x = -10
    // with width 1100 ends at 1090 and so spans it.
    return item.kind == DrawItem::Kind::Fill && item.corner_radius <= 0 && item.clip < 0 && item.rect.x <= 0 &&
           item.rect.y <= 0 && item.rect.x + item.rect.width >= width && item.rect.y + item.rect.height >= height;
}

bool covers_canvas(const DrawItem& item, float width, float height) {
    // Full alpha is needed as well here, because render_list() skips its clear on the strength of
    // this answer.
    return item.color.a >= 1 && spans_canvas(item, width, height);
}

}   // namespace

Renderer::Renderer(Engine& engine, SDL_Renderer& renderer, RendererOptions options)
    : engine_(engine), renderer_(&renderer), options_(std::move(options)) {
    // Reads options_, since the parameter has already been moved from.
    caches_ = std::make_unique<Caches>(renderer, engine_, options_);
    // SDL looks at this hint when a texture is created, so it has to be set before drawing makes
    // any. "1" asks for linear filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
}

Renderer::~Renderer() {
    caches_.reset();   // textures go before their renderer
    // The software renderer draws into target_, so it is destroyed before that surface is freed. A
    // renderer passed in by the caller is left alone.
    if (owns_renderer_) SDL_DestroyRenderer(renderer_);
    if (target_) SDL_FreeSurface(target_);
}

Result<std::unique_ptr<Renderer>> Renderer::try_create_offscreen(Engine& engine, int width, int height,
                                                                 RendererOptions options) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!target) return Error{std::string("cannot make an off-screen picture: ") + SDL_GetError()};
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    if (!renderer) {
        // No Renderer owns the surface yet, so this path has to free it itself.
        SDL_FreeSurface(target);
        return Error{std::string("cannot make a software renderer: ") + SDL_GetError()};
    }
    std::unique_ptr<Renderer> made(new Renderer(engine, *renderer, std::move(options)));
    // From here the destructor is responsible for both. A set target_ also turns present() into a
    // no-op.
    made->target_ = target;
    made->owns_renderer_ = true;
    return made;
}

Result<std::unique_ptr<Renderer>> Renderer::try_create(Engine& engine, SDL_Renderer& renderer,
                                                       RendererOptions options) {
    // The SDL renderer stays the caller's and has to outlive the result, whose textures belong to
    // it.
    return std::unique_ptr<Renderer>(new Renderer(engine, renderer, std::move(options)));
}

const std::string& Renderer::font_error() const { return caches_->texts.error(); }

std::size_t Renderer::cached_bytes() const {
    return caches_->pictures.cache().bytes() + caches_->shapes.cache().bytes() + caches_->texts.cache().bytes();
}

Renderer::CacheFigures Renderer::cache_figures() const {
    const auto& pictures = caches_->pictures.cache();
    const auto& texts = caches_->texts.cache();
    const auto& shapes = caches_->shapes.cache();
    // Filled by position, so this order has to match the fields of CacheFigures: bytes are given
    // per cache, entries and evictions are summed.
    return {pictures.bytes(),
            texts.bytes(),
            shapes.bytes(),
            pictures.size() + texts.size() + shapes.size(),
            pictures.evictions() + texts.evictions() + shapes.evictions(),
            caches_->texts.open_fonts()};
}

// Dropped textures are made again when next asked for. The draw lists are untouched, so clearing
// alone does not make draw() repaint an unchanged frame.
void Renderer::clear_caches() {
    caches_->pictures.clear();
    caches_->shapes.clear();
    caches_->texts.clear();
}

// Returns whether a frame was painted; showing it is left to present().
bool Renderer::draw(ui::Node& root, Redraw redraw) {
    int width = 0, height = 0;
    // Asked on every call, so a resized output gives a different view and forces a repaint.
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const Viewport view = Viewport::fit(options_.canvas_width, options_.canvas_height, width, height);
    const ui::Rect canvas = view.canvas();
    ui::update_layout(root, canvas);
    // The last list becomes previous_ and the older one is rebuilt. This holds after a skipped
    // frame too: the two lists were equal then, so previous_ still describes what was painted.
    std::swap(previous_, current_);
    build_draw_list(root, canvas, current_);
    // A downloaded picture replaced under the same name must not look like an unchanged frame.
    for (DrawItem& item : current_.items) {
        if (item.kind != DrawItem::Kind::Picture) continue;
        if (const Sprites::Picture* held = engine_.sprites().picture(item.content))
            item.picture_version = held->version;
    }
    // Compared before viewport_ is overwritten below. drawn_once_ makes sure the first frame is
    // painted even if both lists are empty and so equal.
    const bool unchanged = drawn_once_ && view == viewport_ && current_ == previous_;
    viewport_ = view;
    if (unchanged && redraw == Redraw::IfChanged) return false;
    render_list();
    drawn_once_ = true;
    ++frames_drawn_;
    return true;
}

void Renderer::render_list() {
    SDL_RenderSetClipRect(renderer_, nullptr);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    // Done before any item asks a cache for a texture, so this frame's lookups already work with
    // its budgets.
    fit_caches(width, height);
    // A frame that starts with an opaque full-canvas fill paints every pixel itself.
    if (current_.items.empty() ||
        !covers_canvas(current_.items.front(), viewport_.canvas_width, viewport_.canvas_height)) {
        // Clears the whole output, spare sides included. A see-through first fill then blends over
        // this colour and not over the previous frame.
        const ui::Color& bars = options_.letterbox;
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, channel(bars.r), channel(bars.g), channel(bars.b), 255);
        SDL_RenderClear(renderer_);
    }
    // A value meant to match no item's clip, so the next ordinary item sets its own clip
    // rectangle. It is put back after a full-canvas fill, which removes the clip behind this
    // variable's back.
    int clip = -2;
    for (const DrawItem& item : current_.items) {
        if (spans_canvas(item, viewport_.canvas_width, viewport_.canvas_height)) {
            // Beyond the canvas too: the spare sides of the output are the game's own background.
            SDL_RenderSetClipRect(renderer_, nullptr);
            clip = -2;
            fill_rounded({0, 0, width, height}, 0, item.color);
            continue;
        }
        if (item.clip != clip) {
            clip = item.clip;
            // Unclipped items are still held to the canvas area, so one that sticks out does not
            // paint over the spare sides.
            PixelRect area = viewport_.area;
            if (clip >= 0) {
                const PixelRect inner = viewport_.to_pixel_edges(current_.clips[static_cast<std::size_t>(clip)]);
                // The overlap of canvas and clip, worked out by edges. If the canvas ends at 1080
                // and the clip starts at 1100, right - left is -20, which is held at 0 so that no
                // negative size reaches SDL.
                const int left = std::max(area.x, inner.x), top = std::max(area.y, inner.y);
                const int right = std::min(area.x + area.width, inner.x + inner.width);
                const int bottom = std::min(area.y + area.height, inner.y + inner.height);
                area = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
            }
            const SDL_Rect sdl_area = to_sdl(area);
            SDL_RenderSetClipRect(renderer_, &sdl_area);
        }
        draw_item(item);
    }
}

void Renderer::fit_caches(int width, int height) {
    // The budgets are for a 1080 x 1920 output. Textures are made at the size they are drawn
    // at, so any other output holds as many screens in proportion to its area: a 540 x 960
    // window keeps what a full-size one keeps, in a quarter of the memory.
    const double scale = static_cast<double>(width) * height / (1080.0 * 1920.0);
    const auto scaled = [&](std::size_t bytes) { return static_cast<std::size_t>(static_cast<double>(bytes) * scale); };
    const CacheBudget& budget = options_.cache_budget;
    caches_->pictures.cache().set_budget(scaled(budget.picture_bytes));
    caches_->texts.cache().set_budget(scaled(budget.text_bytes));
    caches_->shapes.cache().set_budget(scaled(budget.shape_bytes));
    for (detail::TextureCache* cache : {&caches_->pictures.cache(), &caches_->texts.cache(), &caches_->shapes.cache()})
        cache->begin_frame();
}

// Expects render_list() to have set the clip already. Position, corner radius and text size are
// all turned from canvas units into pixels here.
void Renderer::draw_item(const DrawItem& item) {
    const PixelRect box = viewport_.to_pixels(item.rect);
    // An item that rounds away to nothing is dropped, so no texture is asked for at zero size.
    if (box.width <= 0 || box.height <= 0) return;
    const int radius = static_cast<int>(std::lround(item.corner_radius * viewport_.scale));

    switch (item.kind) {
    case DrawItem::Kind::Fill: {
        // Held to half the shorter side so the corner quarters cannot overlap: a 100 x 30 box with
        // radius 20 gets 15. Pictures are given the unlimited radius below.
        const int corner = std::min(radius, std::min(box.width, box.height) / 2);
        fill_rounded(box, corner, item.color);
        return;
    }
    case DrawItem::Kind::Picture: {
        const detail::Entry& picture = caches_->pictures.get(item.content, box.width, box.height, radius,
                                                             item.preserve_aspect, detail::pack_colour(item.color));
        // With no texture the item is left out and the rest of the frame still draws.
        if (!picture.texture) return;
        // The texture can differ in size from the box, so it is centred: 150 pixels in a box of
        // 200 start 25 in.
        const int x = box.x + (box.width - picture.width) / 2, y = box.y + (box.height - picture.height) / 2;
        if (picture.opaque_corner >= 0) return draw_opaque_picture(picture, x, y);
        const SDL_Rect rect{x, y, picture.width, picture.height};
        SDL_RenderCopy(renderer_, picture.texture.get(), nullptr, &rect);
        return;
    }
    case DrawItem::Kind::Text: {
        // At least one pixel, so a tiny output still asks for a usable font size.
        const int size = std::max(1, static_cast<int>(std::lround(item.text_size * viewport_.scale)));
        const detail::TextLook look{item.content, size,       item.weight,
                                    item.wrap,    item.align, detail::pack_colour(item.color)};
        const detail::Entry& text = caches_->texts.get(look, box.width, box.height);
        if (!text.texture) return;
        // The texture is as wide as its text, not as the box, so alignment places it as a block. A
        // centred text of 120 in a box of 100 starts 10 to the left of it. Vertically it is
        // centred whatever the alignment.
        int x = box.x + (box.width - text.width) / 2;
        if (item.align == ui::Text::Align::Left) x = box.x;
        else if (item.align == ui::Text::Align::Right) x = box.x + box.width - text.width;
        const SDL_Rect rect{x, box.y + (box.height - text.height) / 2, text.width, text.height};
        SDL_RenderCopy(renderer_, text.texture.get(), nullptr, &rect);
        return;
    }
    }
}

void Renderer::draw_opaque_picture(const detail::Entry& picture, int x, int y) {
    // The opaque body copied without blending around the corners, then the corners blended.
    SDL_Texture* texture = picture.texture.get();
    const int c = picture.opaque_corner, w = picture.width, h = picture.height;
    // Three bands that leave out just the corner squares. With w = 100, h = 80 and c = 10 they are
    // 80 x 10 at (10, 0), 100 x 60 at (0, 10) and 80 x 10 at (10, 70).
    const SDL_Rect body[] = {{c, 0, w - 2 * c, c}, {0, c, w, h - 2 * c}, {c, h - c, w - 2 * c, c}};
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    for (const SDL_Rect& part : body) {
        if (part.w <= 0 || part.h <= 0) continue;
        const SDL_Rect to{x + part.x, y + part.y, part.w, part.h};
        SDL_RenderCopy(renderer_, texture, &part, &to);
    }
    // The mode stays with the cached texture, so blending is switched back on even when there are
    // no corners to draw.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // With no corners the middle band was already the whole picture.
    if (c == 0) return;
    const SDL_Rect corners[] = {{0, 0, c, c}, {w - c, 0, c, c}, {0, h - c, c, c}, {w - c, h - c, c, c}};
    for (const SDL_Rect& corner : corners) {
        const SDL_Rect to{x + corner.x, y + corner.y, c, c};
        SDL_RenderCopy(renderer_, texture, &corner, &to);
    }
}

// The radius must be at most half the shorter side, as draw_item() ensures; beyond that the
// quarters would overlap.
void Renderer::fill_rounded(const PixelRect& box, int radius, const ui::Color& color) {
    // Set on each call because SDL keeps the blend mode and colour of the previous one.
    SDL_SetRenderDrawBlendMode(renderer_, color.a >= 1 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, channel(color.r), channel(color.g), channel(color.b), channel(color.a));
    const detail::Entry* circle = radius > 0 ? &caches_->shapes.circle(radius, detail::pack_colour(color)) : nullptr;
    // No rounding asked for, or no circle texture to be had: the box is filled square.
    if (!circle || !circle->texture) {
        if (color.a < 1 && static_cast<long>(box.width) * box.height >= kLargeShade) return shade(box, color);
        const SDL_Rect rect = to_sdl(box);
        SDL_RenderFillRect(renderer_, &rect);
        return;
    }
    // Plain fills for the straight parts (the software renderer fills fast), the circle's
    // quarters for the corners: blending only touches the corner pixels.
    const int r = radius, x = box.x, y = box.y, w = box.width, h = box.height;
    // The bands must not overlap, or a see-through colour would blend twice and show darker
    // stripes. A 200 x 100 box with radius 20 gives 160 x 20, 200 x 60 and 160 x 20.
    const SDL_Rect fills[] = {{x + r, y, w - 2 * r, r}, {x, y + r, w, h - 2 * r}, {x + r, y + h - r, w - 2 * r, r}};
    for (const SDL_Rect& fill : fills) {
        if (fill.w > 0 && fill.h > 0) SDL_RenderFillRect(renderer_, &fill);
    }
    // Pairs of source and destination: the circle texture is 2r by 2r, and each quarter of it goes
    // to the matching corner of the box.
    const SDL_Rect quarters[4][2] = {{{0, 0, r, r}, {x, y, r, r}},
                                     {{r, 0, r, r}, {x + w - r, y, r, r}},
                                     {{0, r, r, r}, {x, y + h - r, r, r}},
                                     {{r, r, r, r}, {x + w - r, y + h - r, r, r}}};
    for (const auto& [from, to] : quarters) SDL_RenderCopy(renderer_, circle->texture.get(), &from, &to);
}

void Renderer::shade(const PixelRect& box, const ui::Color& color) {
    // A large see-through fill (the backdrop behind a panel): blended from a plain strip in the
    // colour with a see-through factor, SDL's faster constant-alpha blit, a strip at a time.
    const detail::Entry& strip = caches_->shapes.strip(box.width, detail::pack_colour(color) | 0xFF);
    if (!strip.texture) {
        const SDL_Rect rect = to_sdl(box);
        // Relies on the draw colour and blend mode that fill_rounded() set just before calling
        // this.
        SDL_RenderFillRect(renderer_, &rect);
        return;
    }
    // The factor stays with the shared strip, so it has to be set anew at each use.
    SDL_SetTextureAlphaMod(strip.texture.get(), channel(color.a));
    for (int y = box.y; y < box.y + box.height; y += strip.height) {
        // The last piece may be shorter: with strips of 32 rows, a height of 100 is drawn as 32,
        // 32, 32 and 4.
        const int rows = std::min(strip.height, box.y + box.height - y);
        const SDL_Rect from{0, 0, box.width, rows}, to{box.x, y, box.width, rows};
        SDL_RenderCopy(renderer_, strip.texture.get(), &from, &to);
    }
}

void Renderer::present() {
    // An off-screen frame is already in its surface.
    if (!target_) SDL_RenderPresent(renderer_);
}

Status Renderer::save_png(const std::filesystem::path& file) {
    // Captures just the canvas area of the last draw(), without the spare sides.
    const PixelRect& area = viewport_.area;
    detail::SurfacePtr shot(SDL_CreateRGBSurfaceWithFormat(0, area.width, area.height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!shot) return Error{std::string("cannot make the capture: ") + SDL_GetError()};
    const SDL_Rect rect = to_sdl(area);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) != 0)
        return Error{std::string("cannot read the frame: ") + SDL_GetError()};
    // The frame is opaque; what was read keeps whatever alpha the renderer had.
    for (int y = 0; y < shot->h; ++y) {
        // Rows are found by pitch, in bytes, since a surface may pad its rows beyond four bytes a
        // pixel.
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(shot->pixels) + y * shot->pitch);
        for (int x = 0; x < shot->w; ++x) row[x] |= 0xFF000000u;
    }
    std::error_code ignored;
    // A failure here is ignored because writing the file then fails too and reports it.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    // Written beside it, then renamed over it: a reader never sees half a picture.
    const std::filesystem::path partial = file.string() + ".partial";
    if (IMG_SavePNG(shot.get(), partial.string().c_str()) != 0)
        return Error{"cannot write " + file.string() + ": " + IMG_GetError()};
    std::error_code renamed;
    std::filesystem::rename(partial, file, renamed);
    if (renamed) return Error{"cannot write " + file.string() + ": " + renamed.message()};
    return {};
}

Rgba Renderer::pixel_at(float canvas_x, float canvas_y) {
    const SDL_Rect rect{static_cast<int>(viewport_.offset_x + canvas_x * viewport_.scale),
                        static_cast<int>(viewport_.offset_y + canvas_y * viewport_.scale), 1, 1};
    Uint32 pixel = 0;
    if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return {};
    // The value holds alpha in its top byte, then red, green and blue: 0xFF336699 gives 51, 102,
    // 153 and 255.
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
}

}   // namespace engine::sdl
