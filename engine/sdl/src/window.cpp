/*
 * Opens an SDL window, turns its events into canvas input and runs the frame loop. try_open()
 * starts a video driver, then makes the window, the SDL renderer and the engine's Renderer, each
 * of which needs the one before. In run(), poll_events() gathers input, deliver_taps() passes taps
 * to the scene, the engine advances, and draw_frame() draws and presents. paused_ and
 * force_redraw_ carry what the events found to those later steps.
 */
#include "engine/sdl/window.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "display_probe.h"
#include "engine/sdl/pacer.h"
#include "engine/sdl/vibration.h"

namespace engine::sdl {

// Owns the SDL handles. The destructor's body runs before the members are destroyed, so the
// renderer goes first, then the window, and only then does video shut the subsystem down.
struct Window::Native {
    std::unique_ptr<Video> video;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    ~Native() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

namespace {
using detail::draws_nowhere;

// The name OpenGL gives its renderer, when the SDL renderer is an OpenGL one.
std::string opengl_renderer_name(SDL_Renderer& renderer) {
    // The prefix test also accepts the OpenGL ES renderers, whose names begin the same way. The
    // result is empty for other renderers and when the name cannot be read.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(&renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    // The function is looked up at run time, so nothing here links against OpenGL. It needs a
    // current context, which SDL's OpenGL renderer has created by now.
    auto* get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Looks for a part of the name, since drivers add details such as versions around it.
bool is_software_rasteriser(const std::string& name) {
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR", "swrast"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}
}   // namespace

Result<std::unique_ptr<Video>> Video::try_start() {
    // A driver named in the environment is the only one tried: there is no fallback, and the
    // draws_nowhere() filter does not apply to it.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return Error{SDL_GetError()};
        return std::unique_ptr<Video>(new Video());
    }
    std::string reasons;
    // Tries the drivers one at a time in SDL's own order, so that each failure can be reported
    // with its reason.
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string driver = SDL_GetVideoDriver(i);
        if (draws_nowhere(driver)) continue;
        // Without WAYLAND_DISPLAY the Wayland client library prints its own complaint.
        if (driver == "wayland" && !SDL_getenv("WAYLAND_DISPLAY")) continue;
        // The hint limits SDL to this one driver. It is reset whether or not the start worked, so
        // it does not pin a later start.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        if (started) return std::unique_ptr<Video>(new Video());
        reasons += (reasons.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    // Reached with no reasons when every driver was skipped or none exists.
    if (reasons.empty()) reasons = "no video driver";
    return Error{reasons};
}

// Balances the one successful SDL_InitSubSystem() in try_start(), which makes a Video only after
// that call has worked.
Video::~Video() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

// The canvas size is read from options_, since the parameter has been moved from; options_ must
// therefore be declared before pointer_.
Window::Window(Engine& engine, ui::Node& root, WindowOptions options)
    : engine_(engine),
      root_(root),
      options_(std::move(options)),
      pointer_(ui::Rect{0, 0, options_.renderer.canvas_width, options_.renderer.canvas_height}) {}

Window::~Window() {
    renderer_.reset();   // its textures go before the SDL renderer
    native_.reset();
}

Result<std::unique_ptr<Window>> Window::try_open(Engine& engine, ui::Node& root, WindowOptions options) {
    // A phone's back button arrives as a key; mouse events made up from touches are dropped
    // below (touches are handled as touches).
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // From here on each step may fail and return. What was already made is owned by video or
    // window, whose destructors undo it.
    auto video = Video::try_start();
    if (!video) return Error{"no display available (" + video.error() + ")"};
    std::unique_ptr<Window> window(new Window(engine, root, std::move(options)));
    window->native_ = std::make_unique<Native>();
    Native& native = *window->native_;
    native.video = video.release();
    native.window = SDL_CreateWindow(window->options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     window->options_.width, window->options_.height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!native.window) return Error{std::string("cannot open the window: ") + SDL_GetError()};
    // The windowed size is noted before any switch to full screen, so it starts from the size
    // asked for and not the screen's.
    window->windowed_width_ = window->options_.width;
    window->windowed_height_ = window->options_.height;
    if (window->options_.fullscreen) window->set_fullscreen(true);
    // The choice of renderer looks at the display through the window, so the window has to exist
    // by now.
    if (Status made = window->try_make_renderer(); !made) return Error{made.error()};
    auto renderer = Renderer::try_create(engine, *native.renderer, window->options_.renderer);
    if (!renderer) return Error{renderer.error()};
    window->renderer_ = renderer.release();
    return window;
}

std::string Window::renderer_name() const {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(native_->renderer, &info) == 0 && info.name ? info.name : "unknown";
}

// Chooses between the GPU and software, from the option, the environment variable and a look at
// the display. A GPU renderer that cannot be made, or proves to be software under Automatic, gives
// way to SDL's software renderer. renderer_reason_ gathers the steps for the log line.
Status Window::try_make_renderer() {
    Native& native = *native_;
    const char* variable = SDL_getenv(kRendererVariable);
    const RendererChoice choice =
        choose_renderer(options_.renderer_kind, variable ? variable : "", detail::look_at_display(*native.window));
    renderer_reason_ = choice.reason;
    if (choice.kind == RendererKind::Gpu) {
        native.renderer = SDL_CreateRenderer(native.window, -1, SDL_RENDERER_ACCELERATED);
        if (!native.renderer) {
            renderer_reason_ += std::string("; the accelerated renderer failed (") + SDL_GetError() + ")";
        } else if (options_.renderer_kind == RendererKind::Automatic) {
            // The look at the display can be wrong (a GPU without a driver); OpenGL tells the truth.
            const std::string opengl = opengl_renderer_name(*native.renderer);
            if (is_software_rasteriser(opengl)) {
                // SDL allows one renderer per window, so this one must go before another is made.
                // The null pointer then leads into the software branch below.
                SDL_DestroyRenderer(native.renderer);
                native.renderer = nullptr;
                renderer_reason_ += "; but OpenGL is " + opengl + ", a software rasteriser";
            }
        }
    }
    if (!native.renderer) {
        // The plain shared-memory present: with framebuffer acceleration on, SDL would present
        // the software renderer's picture through OpenGL again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        native.renderer = SDL_CreateRenderer(native.window, -1, SDL_RENDERER_SOFTWARE);
    }
    // Both attempts have failed here; the software renderer was the last resort.
    if (!native.renderer) return Error{std::string("cannot draw in the window: ") + SDL_GetError()};
    engine_.log().info("window: the " + renderer_name() + " renderer draws (" + renderer_reason_ + ")");
    return {};
}

// Goes from window points to output pixels, then through the viewport to the canvas. In a window
// 400 points wide with an 800 pixel output, x 100 becomes pixel 200 before the viewport's offset
// and scale apply.
void Window::to_canvas(float window_x, float window_y, float& canvas_x, float& canvas_y) const {
    // Window coordinates are in points; the renderer's output may have more pixels (HiDPI).
    int points_w = 1, points_h = 1, pixels_w = 1, pixels_h = 1;
    SDL_GetWindowSize(native_->window, &points_w, &points_h);
    SDL_GetRendererOutputSize(native_->renderer, &pixels_w, &pixels_h);
    // A width or height of 0 points is raised to 1 to avoid a division by zero.
    const float px = window_x * static_cast<float>(pixels_w) / static_cast<float>(std::max(1, points_w));
    const float py = window_y * static_cast<float>(pixels_h) / static_cast<float>(std::max(1, points_h));
    renderer_->viewport().to_canvas(px, py, canvas_x, canvas_y);
}

void Window::set_fullscreen(bool on) {
    // Asking for the present state does nothing, not even a redraw.
    if (on == fullscreen()) return;
    if (SDL_SetWindowFullscreen(native_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        engine_.log().warning(std::string("window: cannot switch the full screen: ") + SDL_GetError());
    force_redraw_ = true;
}

// SDL_WINDOW_FULLSCREEN_DESKTOP includes the bit of SDL_WINDOW_FULLSCREEN, so this test is true
// for either kind of full screen.
bool Window::fullscreen() const { return (SDL_GetWindowFlags(native_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

// Hidden or minimised windows pause the loop in run(). Coming back also forces a redraw, because
// an unchanged scene would otherwise not be drawn again.
void Window::on_window_event(int event) {
    switch (event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: paused_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
        paused_ = false;
        force_redraw_ = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The size to reopen at is the window's own, not the screen's.
        if (!(SDL_GetWindowFlags(native_->window) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED)))
            SDL_GetWindowSize(native_->window, &windowed_width_, &windowed_height_);
        force_redraw_ = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED: force_redraw_ = true; break;
    default: break;
    }
}

// Empties the whole event queue and returns false once the window was asked to close. Without
// player_input, keys, mouse and touches are ignored, but window and background events still count.
bool Window::poll_events() {
    SDL_Event event;
    const bool input = options_.player_input;
    // The canvas can grow with the output's shape, so the pointer follows the viewport. While the
    // viewport has no height, the pointer keeps the canvas it had.
    if (renderer_->viewport().canvas_height > 0) pointer_.set_canvas(renderer_->viewport().canvas());
    while (SDL_PollEvent(&event)) {
        float x = 0, y = 0;
        switch (event.type) {
        // The loop goes on after this, so events queued behind the quit are still handled.
        case SDL_QUIT: closed_ = true; break;
        case SDL_WINDOWEVENT: on_window_event(event.window.event); break;
        // A phone sends the game to the background and back; no frame runs in between.
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND: paused_ = true; break;
        case SDL_APP_DIDENTERFOREGROUND:
            paused_ = false;
            force_redraw_ = true;
            break;
        // A phone coming back from the background may lose what the renderer held: the frame is
        // drawn again even though the scene did not change, from new textures when they went.
        case SDL_RENDER_TARGETS_RESET: force_redraw_ = true; break;
        // The textures are lost with the device, so the caches must be emptied before the next
        // draw uses them.
        case SDL_RENDER_DEVICE_RESET:
            renderer_->clear_caches();
            force_redraw_ = true;
            break;
        // Back acts when the key is let go, so holding it down does not repeat it.
        case SDL_KEYUP:
            if (input &&
                (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE || event.key.keysym.scancode == SDL_SCANCODE_AC_BACK))
                engine_.device().release_back_key();
            break;
        case SDL_KEYDOWN:
            // Key repeats are left out, or holding F11 would flip the window back and forth.
            if (input && event.key.keysym.scancode == SDL_SCANCODE_F11 && !event.key.repeat) {
                set_fullscreen(!fullscreen());
                break;
            }
            // Repeats do count here: a held backspace calls the handler again each time.
            if (input && event.key.keysym.sym == SDLK_BACKSPACE && options_.on_backspace) {
                deliver_taps();   // what was tapped before the key comes first
                options_.on_backspace();
            }
            break;
        case SDL_TEXTINPUT:
            if (input && options_.on_typed) {
                // Taps wait in pointer_ until delivered; without this call, text typed after a tap
                // would reach its handler before the tap did.
                deliver_taps();
                options_.on_typed(event.text.text);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (!input || event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            to_canvas(static_cast<float>(event.button.x), static_cast<float>(event.button.y), x, y);
            pointer_.press(root_, x, y);
            break;
        case SDL_MOUSEMOTION:
            // Only movement with the left button held is passed on, so hovering does nothing.
            if (!input || event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK)) break;
            to_canvas(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), x, y);
            pointer_.move(root_, x, y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (!input || event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            to_canvas(static_cast<float>(event.button.x), static_cast<float>(event.button.y), x, y);
            // SDL stamps events in milliseconds and the pointer gets seconds: 12500 becomes 12.5.
            pointer_.release(x, y, static_cast<double>(event.button.timestamp) / 1000.0);
            break;
        case SDL_MOUSEWHEEL: {
            if (!input) break;
            // The place to scroll is taken from the mouse's current position.
            int mouse_x = 0, mouse_y = 0;
            SDL_GetMouseState(&mouse_x, &mouse_y);
            to_canvas(static_cast<float>(mouse_x), static_cast<float>(mouse_y), x, y);
            // preciseY keeps the fractions of a notch that smooth wheels and touchpads send.
            float notches = event.wheel.preciseY;
            // SDL reports flipped scrolling with its sign reversed; negating it gives one
            // direction for all mice.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            pointer_.wheel(root_, x, y, notches);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touches made up from the mouse are already handled as mouse events.
            if (!input || event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            // One finger is followed at a time, and -1 means none. A second finger is ignored
            // until the first lifts, and after that it needs a new touch to count.
            if (event.type == SDL_FINGERDOWN && finger_ < 0) finger_ = static_cast<long long>(event.tfinger.fingerId);
            if (static_cast<long long>(event.tfinger.fingerId) != finger_) break;
            int points_w = 1, points_h = 1;
            // SDL gives touches as fractions of the window, while to_canvas() expects points: 0.5
            // across 400 points is 200.
            SDL_GetWindowSize(native_->window, &points_w, &points_h);
            to_canvas(event.tfinger.x * static_cast<float>(points_w), event.tfinger.y * static_cast<float>(points_h), x,
                      y);
            if (event.type == SDL_FINGERDOWN) pointer_.press(root_, x, y);
            else if (event.type == SDL_FINGERMOTION) pointer_.move(root_, x, y);
            else {
                pointer_.release(x, y, static_cast<double>(event.tfinger.timestamp) / 1000.0);
                // Frees the place for the next finger that goes down.
                finger_ = -1;
            }
            break;
        }
        default: break;
        }
    }
    return !closed_;
}

// run() calls this once per frame; the backspace and typing events call it early to keep the order
// of input.
void Window::deliver_taps() { pointer_.deliver(root_, engine_.animators()); }

void Window::shown() {
    if (shown_once_) return;
    // Set before the callback, so a call to shown() from within it returns at once.
    shown_once_ = true;
    if (options_.on_first_frame_shown) options_.on_first_frame_shown();
}

void Window::draw_frame() {
    // Taking the request also settles how to draw: a capture needs a fresh picture even if the
    // scene did not change.
    auto request = engine_.device().take_capture_request();
    const bool full = force_redraw_ || request.has_value();
    const bool drew = renderer_->draw(root_, full ? Renderer::Redraw::Always : Renderer::Redraw::IfChanged);
    force_redraw_ = false;
    if (request) {
        // The picture is read before present(), since SDL does not promise the back buffer's
        // contents afterwards. A failed capture is only logged and the frame goes on.
        const std::filesystem::path file = engine_.device().data_folder() / *request;
        if (Status saved = renderer_->save_png(file); !saved)
            engine_.log().warning("screen capture failed: " + saved.error());
        else if (Status kept = engine_.device().keep_capture(file); !kept)
            engine_.log().warning("screen capture not kept in the pictures folder: " + kept.error());
    }
    // When nothing was drawn, nothing is presented and the last picture stays on the screen.
    if (drew) {
        renderer_->present();
        shown();
    }
}

// Draws outside the loop and presents even if saving failed; the caller gets the result of the
// save.
Status Window::capture(const std::filesystem::path& file) {
    renderer_->draw(root_, Renderer::Redraw::Always);
    Status saved = renderer_->save_png(file);
    renderer_->present();
    shown();
    return saved;
}

// Runs the given number of frames, or until the window closes. A negative count is never reached,
// and 0 returns before any event is polled. Paused rounds do not count as frames.
void Window::run(int frames) {
    engine_.device().set_url_opener([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0)
            std::fprintf(stderr, "emblem: cannot open %s: %s\n", url.c_str(), SDL_GetError());
    });
    install_device_feel(engine_.device());
    FramePacer pacer(FramePacer::Clock::now());
    for (int frame = 0; frame != frames && poll_events();) {
        // With a null pointer SDL_WaitEventTimeout() leaves the event in the queue, so the next
        // poll_events() still sees it. The wait ends after half a second at the latest.
        if (paused_) {
            // Nothing runs in the background: wait for the platform to bring the game back, and
            // start the frame clock afresh so the pause is not counted as play.
            SDL_WaitEventTimeout(nullptr, 500);
            pacer = FramePacer(FramePacer::Clock::now());
            continue;
        }
        const double seconds = pacer.begin_frame(FramePacer::Clock::now());
        // Taps go in before the engine's step, so their effects show in this same frame.
        deliver_taps();
        engine_.run_frame(seconds);
        draw_frame();
        ++frame;
        // Sleep until the next frame is due: the processor rests between frames.
        std::this_thread::sleep_until(
            pacer.next_deadline(FramePacer::Clock::now(), engine_.device().target_frame_rate()));
    }
    // The handlers installed above are taken back, so the device does not keep them after the
    // loop.
    engine_.device().set_url_opener({});
    remove_device_feel(engine_.device());
}

}   // namespace engine::sdl
