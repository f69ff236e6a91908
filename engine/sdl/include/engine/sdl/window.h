#pragma once
// The game's window: SDL video, the renderer, the player's input (mouse, touch, wheel, the
// back key, typing), captures and the paced frame loop, which rests while the game is in the
// background or minimised.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/result.h"
#include "engine/sdl/input.h"
#include "engine/sdl/renderer.h"
#include "engine/sdl/renderer_choice.h"

namespace engine::sdl {

struct WindowOptions {
    std::string title = "Emblem";
    int width = 540, height = 960;
    /// Opens on the whole screen; F11 switches between the window and the full screen.
    bool fullscreen = false;
    RendererOptions renderer;
    /// Which SDL renderer draws: Automatic decides by what the display offers (see
    /// renderer_choice.h) unless EMBLEM_RENDERER forces one.
    RendererKind renderer_kind = RendererKind::Automatic;
    /// Whether the player's taps, scrolls, keys and typing reach the game (off for scripts).
    bool player_input = true;
    /// Called once, right after the first frame is shown (the game opens its sound then).
    std::function<void()> on_first_frame_shown;
    /// Text the player typed (UTF-8, usually one letter), and the Backspace key.
    std::function<void(std::string_view typed)> on_typed;
    std::function<void()> on_backspace;
};

/// SDL's video, started for as long as this object lives. Starting fails, with SDL's reason,
/// on a machine without a display.
class Video {
public:
    static Result<std::unique_ptr<Video>> try_start();
    ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

private:
    Video() = default;
};

class Window {
public:
    /// Starts SDL's video and opens a resizable window drawing `root`. Fails, saying why,
    /// when there is no display.
    static Result<std::unique_ptr<Window>> try_open(Engine& engine, ui::Node& root, WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Plays until the window is closed (or `frames` frames have run, when not negative):
    /// events, the game's frame, drawing, then sleep until the next frame is due at the
    /// engine's target frame rate. While the game is in the background or minimised no frame
    /// runs (the game's clock stands still) and the loop waits for the platform's events.
    void run(int frames = -1);

    /// Handles the pending events; false once the window was asked to close.
    bool poll_events();
    /// Delivers the player's queued taps (see Pointer::deliver).
    void deliver_taps();
    /// Draws the frame unless it looks like the last one, writes a capture the game asked for
    /// into the device's data folder, and presents.
    void draw_frame();
    /// Draws the frame in full and writes it as a PNG at `file`.
    Status capture(const std::filesystem::path& file);

    Renderer& renderer() { return *renderer_; }
    /// The name of SDL's renderer drawing the window ("software", "opengl", ...).
    std::string renderer_name() const;
    /// Why that renderer was chosen.
    const std::string& renderer_reason() const { return renderer_reason_; }
    bool closed() const { return closed_; }
    /// The full screen (the desktop's size) or a window; F11 switches between them.
    void set_fullscreen(bool on);
    bool fullscreen() const;
    /// The size of the window in points when it is not full screen (its last one, while it is).
    int windowed_width() const { return windowed_width_; }
    int windowed_height() const { return windowed_height_; }
    /// True from the platform's "in the background" or "minimised" until "back in front".
    bool paused() const { return paused_; }

private:
    struct Native;
    Window(Engine& engine, ui::Node& root, WindowOptions options);
    Status try_make_renderer();
    void to_canvas(float window_x, float window_y, float& canvas_x, float& canvas_y) const;
    void on_window_event(int event);
    void shown();

    Engine& engine_;
    ui::Node& root_;
    WindowOptions options_;
    std::unique_ptr<Native> native_;
    std::unique_ptr<Renderer> renderer_;
    Pointer pointer_;
    std::string renderer_reason_;
    bool closed_ = false;
    bool paused_ = false;
    bool force_redraw_ = true;
    bool shown_once_ = false;
    int windowed_width_ = 0, windowed_height_ = 0;
    long long finger_ = -1;   // the finger being followed; others are ignored
};

}   // namespace engine::sdl
