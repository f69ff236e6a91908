#pragma once
// The web page's own console commands, for its tests and figures (docs/web.md): where an
// object is on the page (to touch it for real), how the pictures, the music and the store are
// doing, one HTTP request through the engine, frame figures and full redraws. What only the
// browser and the window know is asked of a PageView.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/ui.h"
#include "engine/web/late_sounds.h"
#include "engine/web/picture_loader.h"
#include "engine/web/store_copies.h"

namespace engine::web {

/// How the drawn frame lies on the page: the canvas's fit into the canvas element's pixels,
/// and that element's width in its own pixels and in CSS pixels.
struct CanvasFit {
    float scale = 1;
    float offset_x = 0, offset_y = 0;
    int pixels_width = 1;
    double css_width = 1;
};

/// `X Y`: the centre of `rect` (canvas pixels) in the page's CSS pixels, truncated.
std::string page_point(const ui::Rect& rect, const CanvasFit& fit);

/// The object at `path` below `root`: "/A/B" names objects from the root down; empty when a
/// name is missing.
ui::Node* find_by_names(ui::Node& root, std::string_view path);

/// What the page's commands ask of the browser and the window.
class PageView {
public:
    virtual ~PageView() = default;
    /// The object at a console path (docs/console.md), or null.
    virtual ui::Node* resolve(std::string_view path) = 0;
    /// How the last frame was drawn on the page.
    virtual CanvasFit fit() = 0;
    /// Runs one frame of 1/60 s and draws it in full.
    virtual void full_frame() = 0;
};

class PageCommands {
public:
    using Answer = std::vector<std::string>;
    using Handler = std::function<Answer(std::string_view arguments)>;

    /// What the commands report on; `sounds` is null when the game runs silent.
    struct Parts {
        const PictureLoader& pictures;
        const LateMusic& music;
        const LateSounds* sounds;
        const StoreCopies& store;
    };

    PageCommands(Engine& engine, ui::Node& root, PageView& view, Parts parts)
        : engine_(engine), root_(root), view_(view), parts_(parts) {}

    /// Hands each command (name, handler) to `add`: the console's add_command.
    void add_to(const std::function<void(std::string name, Handler handler)>& add);

    /// `redraw on`: every frame of the page is drawn in full.
    bool redraw_always() const { return redraw_always_; }

    Answer where(std::string_view path);
    Answer pictures() const;
    Answer music() const;
    Answer store() const;
    /// `http URL` starts a request through the engine's HTTP service; `http` tells how it went.
    Answer http(std::string_view url);
    /// N frames of the game at 60 per second, each drawn in full: the milliseconds of one.
    Answer bench(std::string_view count);
    Answer redraw(std::string_view mode);

private:
    Engine& engine_;
    ui::Node& root_;
    PageView& view_;
    Parts parts_;
    bool redraw_always_ = false;
    std::shared_ptr<http::Transfer> transfer_;
};

}   // namespace engine::web
