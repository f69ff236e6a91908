// The game in a phone's browser (the web build): the same scene as the window, its frames
// handed out by the browser (one per display refresh), the saved store kept in IndexedDB and
// the catalogue's pictures fetched as the screen needs them.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/Console.h"
#include "engine/sdl/mixer_output.h"
#include "engine/sdl/vibration.h"
#include "engine/sdl/window.h"
#include "engine/web/console_bridge.h"
#include "engine/web/late_sounds.h"
#include "engine/web/page_visibility.h"
#include "engine/web/picture_loader.h"
#include "engine/web/store_copies.h"
#include "engine/web/watched_prefs.h"
#include "scene/Look.h"
#include "scene/ScreenReader.h"
#include "web/src/Browser.h"

namespace emblem {
namespace {

// Where the page's data package puts the game's files.
constexpr const char* kGameFolder = "/game";
// Captures are handed to the player as downloads, not kept in the store's folder.
constexpr const char* kCaptureFolder = "/captures";
// The music is left out of the first download (the largest file of the data package; sound
// cannot start before the player's first touch anyway) and fetched after the first frame.
constexpr const char* kLateMusic = "sounds/music.wav";
// A fetch of the music that got no answer is tried again after this long.
constexpr double kMusicRetry = 5;
// A frame that comes after a stall (a slow device, a debugger) moves time by this much at most.
constexpr double kLongestFrame = 0.1;

using Clock = std::chrono::steady_clock;

// The browser's side of a change of visibility.
class PageControls final : public engine::web::PageControls {
public:
    void pause_sound(bool paused) override { web::pause_sound(paused); }
    void pause_frames(bool paused) override {
        if (paused) {
            emscripten_pause_main_loop();
        } else {
            emscripten_resume_main_loop();
        }
    }
};

struct WebGame {
    enum class Stage { LoadingStore, Playing, Stopped };
    Stage stage = Stage::LoadingStore;
    Game game;
    engine::web::WatchedPrefs* prefs = nullptr;   // owned by the engine
    std::unique_ptr<engine::sdl::Window> window;
    std::unique_ptr<engine::web::PictureLoader> pictures;
    engine::web::LateSounds* sounds = nullptr;   // owned by the engine's audio; null when silent
    enum class Music { NotAsked, Fetching, Arrived, Failed } music = Music::NotAsked;
    double music_retry_at = 0;
    engine::web::StoreCopies store{[](auto done) { web::start_copying_store(std::move(done)); },
                                   [this] { return prefs ? prefs->changes() : 0; }};
    std::unique_ptr<ConsoleSession> console;   // the page's tests and figures ask through it
    engine::web::ConsoleBridge bridge;
    engine::web::FrameClock clock{kLongestFrame};
    PageControls controls;
    engine::web::PageVisibility visibility{controls, store, clock};
    bool redraw_always = false;                         // figures: every frame drawn in full
    std::shared_ptr<engine::http::Transfer> transfer;   // the console's `http` request
};

WebGame* g_game = nullptr;

// The object at PATH: a console path, or "/A/B" from the scene's root by object names.
engine::ui::Node* Find(WebGame& web, std::string_view path) {
    if (path.empty() || path.front() != '/') return web.console->resolve(path);
    engine::ui::Node* node = &web.game.scene->root();
    while (node && !path.empty()) {
        path.remove_prefix(1);
        const auto slash = path.find('/');
        node = node->find_child(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    return node;
}

// The console of the live game, plus what the page's tests need: where an object is on the
// page (to touch it for real), how the pictures and the store are doing.
void OpenConsole(WebGame& web) {
    engine::Engine& engine = *web.game.engine;
    web.console = std::make_unique<ConsoleSession>(engine, *web.game.scene, [&web] {
        web.game.engine->run_frame(engine::Engine::kVirtualFrame);
        web.window->draw_frame();
    });
    web.console->add_command("where", [&web](std::string_view path) -> std::vector<std::string> {
        engine::ui::Node* node = Find(web, path);
        if (!node) return {"error: no object " + std::string(path)};
        // Canvas pixels to the page's CSS pixels, through the drawn frame's fit.
        const engine::sdl::Viewport& view = web.window->renderer().viewport();
        int pixels_w = 1, pixels_h = 1;
        double css_w = 1, css_h = 1;
        emscripten_get_canvas_element_size("#canvas", &pixels_w, &pixels_h);
        emscripten_get_element_css_size("#canvas", &css_w, &css_h);
        const double ratio = css_w / std::max(1, pixels_w);
        const engine::ui::Rect& r = node->placed;
        const double x = (view.offset_x + (r.x + r.width / 2) * view.scale) * ratio;
        const double y = (view.offset_y + (r.y + r.height / 2) * view.scale) * ratio;
        return {std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y))};
    });
    web.console->add_command("pictures", [&web](std::string_view) -> std::vector<std::string> {
        return {"arrived " + std::to_string(web.pictures->arrived()) + " fetching " +
                std::to_string(web.pictures->in_flight())};
    });
    // N frames of the game at 60 per second, each drawn in full: the milliseconds they took.
    web.console->add_command("bench", [&web](std::string_view count) -> std::vector<std::string> {
        int frames = 0;
        for (char c : count) frames = c >= '0' && c <= '9' && frames < 100000 ? frames * 10 + (c - '0') : frames;
        if (frames <= 0) return {"error: bench needs a number of frames"};
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            web.game.engine->run_frame(1.0 / 60);
            web.window->renderer().draw(web.game.scene->root(), engine::sdl::Renderer::Redraw::Always);
            web.window->renderer().present();
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return {std::to_string(ms / frames)};
    });
    web.console->add_command("redraw", [&web](std::string_view mode) -> std::vector<std::string> {
        if (mode != "on" && mode != "off") return {"error: redraw on or redraw off"};
        web.redraw_always = mode == "on";
        return {"ok"};
    });
    // `http URL` starts a request through the engine's HTTP service; `http` tells how it went.
    web.console->add_command("http", [&web](std::string_view url) -> std::vector<std::string> {
        if (!url.empty()) {
            web.transfer = web.game.engine->http().start({.url = std::string(url)});
            return {"ok"};
        }
        if (!web.transfer) return {"error: no request"};
        if (!web.transfer->done()) return {"waiting"};
        static constexpr const char* kOutcomes[] = {"waiting", "success", "connection-error", "protocol-error",
                                                    "data-error"};
        return {std::string(kOutcomes[static_cast<int>(web.transfer->outcome())]) + " " +
                std::to_string(web.transfer->status()) + " " + std::to_string(web.transfer->text().size())};
    });
    web.console->add_command("music", [&web](std::string_view) -> std::vector<std::string> {
        static constexpr const char* kStates[] = {"not-asked", "fetching", "arrived", "failed"};
        return {std::string(kStates[static_cast<int>(web.music)]) + " waiting " +
                std::to_string(web.sounds ? web.sounds->waiting() : 0)};
    });
    web.console->add_command("store",
                             [&web](std::string_view) -> std::vector<std::string> { return {web.store.describe()}; });
    web.bridge.attach([&web](std::string_view line) { return web.console->execute(line); });
}

AppOptions WebOptions() {
    const std::filesystem::path game = kGameFolder;
    AppOptions options;
    options.catalogue = game / "catalogue" / "catalogue.json";
    options.language_file = game / "languages.xml";
    options.data_folder = game;
    options.generated_folder = game;
    options.user_folder = web::kStoreFolder;
    // The online services are the page's own: same origin, so no cross-origin rules apply.
    std::string origin;
    for (char c : web::page_origin()) {
        if (c == '"' || c == '\\') origin += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) origin += c;
    }
    const std::filesystem::path settings = "/tmp/online.json";
    std::ofstream(settings) << "{\"backend_url\": \"" << origin << "\", \"counters_url\": \"" << origin
                            << "\", \"board_url\": \"" << origin << "\", \"ads_url\": \"" << origin << "\"}\n";
    options.config = settings;
    return options;
}

bool StartGame(WebGame& web) {
    AppOptions options = WebOptions();
    options.wrap_prefs = [&web](std::unique_ptr<engine::Prefs> inner) -> std::unique_ptr<engine::Prefs> {
        auto watched = std::make_unique<engine::web::WatchedPrefs>(std::move(inner));
        web.prefs = watched.get();
        return watched;
    };
    auto made = TryMakeGame(options);
    if (!made) {
        std::fprintf(stderr, "emblem: %s\n", made.error().c_str());
        web::show_page_error(made.error());
        return false;
    }
    web.game = made.release();
    engine::Engine& engine = *web.game.engine;
    engine.device().set_data_folder(kCaptureFolder);

    engine::sdl::WindowOptions window_options;
    window_options.width = options.window_width;
    window_options.height = options.window_height;
    window_options.renderer.canvas_width = kCanvasWidth;
    window_options.renderer.canvas_height = kCanvasHeight;
    window_options.renderer.fonts_folder = options.data_folder / "fonts";
    auto window = engine::sdl::Window::try_open(engine, web.game.scene->root(), window_options);
    if (!window) {
        std::fprintf(stderr, "emblem: %s\n", window.error().c_str());
        web::show_page_error(window.error());
        return false;
    }
    web.window = window.release();
    engine.device().set_url_opener([](const std::string& url) { SDL_OpenURL(url.c_str()); });
    engine::sdl::install_device_feel(engine.device());

    web.pictures = std::make_unique<engine::web::PictureLoader>(
        engine, std::filesystem::path(kGameFolder) / "catalogue" / "pictures", "content/pictures/",
        [](const std::string& url, auto done) { web::fetch_bytes(url, std::move(done)); });

    // The browser lets sound play once the player first touches the page.
    if (auto output = engine::sdl::try_open_mixer_output()) {
        auto late = std::make_unique<engine::web::LateSounds>(output.release());
        web.sounds = late.get();
        engine.audio().set_output(std::move(late));
    } else {
        std::fprintf(stderr, "emblem: no audio device (%s); the game runs silent\n", output.error().c_str());
    }
    engine.start();
    OpenConsole(web);
    // A new store (and the device identifier beside it) goes to IndexedDB at once.
    web.store.copy_now();
    return true;
}

// Fetches the music into the game's folder, where the audio looks for it.
void FetchMusic(WebGame& web) {
    web.music = WebGame::Music::Fetching;
    web::fetch_bytes(kLateMusic, [&web](engine::web::Fetched fetched) {
        if (fetched.status == 0) {
            web.music = WebGame::Music::NotAsked;
            web.music_retry_at = web.clock.now() + kMusicRetry;
            return;
        }
        const std::filesystem::path file = std::filesystem::path(kGameFolder) / kLateMusic;
        const std::filesystem::path partial = file.string() + ".partial";
        std::error_code error;
        if (fetched.status < 200 || fetched.status >= 300 || fetched.bytes.rfind("RIFF", 0) != 0) {
            web.game.engine->log().warning(std::string("the music (") + kLateMusic + ") did not come: HTTP " +
                                           std::to_string(fetched.status));
            web.music = WebGame::Music::Failed;
            return;
        }
        // Written beside it, then renamed: the audio never opens half a file.
        std::ofstream(partial, std::ios::binary)
            .write(fetched.bytes.data(), static_cast<std::streamsize>(fetched.bytes.size()));
        std::filesystem::rename(partial, file, error);
        web.music = error ? WebGame::Music::Failed : WebGame::Music::Arrived;
    });
}

void HandCapturesOver() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(kCaptureFolder, error)) {
        if (entry.path().extension() != ".png") continue;
        web::offer_download(entry.path().string(), entry.path().filename().string());
        std::filesystem::remove(entry.path(), error);
    }
}

void Frame(void* argument) {
    WebGame& web = *static_cast<WebGame*>(argument);
    if (web.stage == WebGame::Stage::LoadingStore) {
        const web::StoreState state = web::store_state();
        if (state == web::StoreState::Loading) return;
        if (state == web::StoreState::Failed) {
            // Progress that cannot be read is not written over: this visit plays unsaved.
            std::fprintf(stderr, "emblem: %s; this visit is not saved\n", web::store_error().c_str());
            web.store.keep_none();
        }
        if (!StartGame(web)) {
            web.stage = WebGame::Stage::Stopped;
            emscripten_cancel_main_loop();
            return;
        }
        web.stage = WebGame::Stage::Playing;
        web.window->draw_frame();
        web::mark_first_frame();
        return;
    }
    if (web.stage != WebGame::Stage::Playing) return;

    // Time stands still while the page is hidden: the first frame back moves it by one frame.
    const double seconds = web.clock.tick(Clock::now());

    engine::sdl::Window& window = *web.window;
    window.poll_events();
    window.deliver_taps();
    web.game.engine->run_frame(seconds);
    // Pictures that arrived change how the frame looks though the scene did not change (the
    // same sprite names, now with their real pictures): such a frame is drawn in full.
    const std::size_t arrived = web.pictures->arrived();
    web.pictures->frame(web.game.scene->root(), kCanvasWidth, kCanvasHeight, web.clock.now());
    if (web.redraw_always || web.pictures->arrived() != arrived) {
        window.renderer().draw(web.game.scene->root(), engine::sdl::Renderer::Redraw::Always);
        window.renderer().present();
    } else {
        window.draw_frame();
    }
    HandCapturesOver();
    if (web.music == WebGame::Music::NotAsked && web.clock.now() >= web.music_retry_at) FetchMusic(web);
    if (web.sounds) web.sounds->start_arrived();
    web.store.frame(web.clock.now());
}

}   // namespace
}   // namespace emblem

extern "C" {

// One console line from the page; the answer lines, each ended by a line break. The text
// stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* emblem_console(const char* line) {
    if (!emblem::g_game) return "error: the game has not started\n";
    return emblem::g_game->bridge.answer(line);
}

// The page's language, the words of a shared screenshot and the screen-reader line, one per
// line (scene/ScreenReader.h); the page asks a few times a second.
EMSCRIPTEN_KEEPALIVE const char* emblem_page_words() {
    static std::string words;
    if (!emblem::g_game || !emblem::g_game->game.scene) return "";
    words = emblem::PageWords(*emblem::g_game->game.scene);
    return words.c_str();
}

namespace {
std::vector<emblem::PageControl> g_page_controls;   // as the page last listed them
}   // namespace

// The controls a tap can reach on the screen in front, one name per line (scene/ScreenReader.h),
// for the page's screen-reader buttons; emblem_page_tap(i) taps the i-th of this listing.
EMSCRIPTEN_KEEPALIVE const char* emblem_page_controls() {
    static std::string names;
    names.clear();
    g_page_controls.clear();
    if (!emblem::g_game || !emblem::g_game->game.scene || emblem::g_game->stage != emblem::WebGame::Stage::Playing)
        return "";
    g_page_controls = emblem::ControlsOnScreen(*emblem::g_game->game.scene);
    for (const emblem::PageControl& control : g_page_controls) names += control.label + "\n";
    return names.c_str();
}

// A tap on a control of the last listing, as a player's tap on it; 1 when it took the tap. A
// control gone since (the screen changed) takes nothing.
EMSCRIPTEN_KEEPALIVE int emblem_page_tap(int index) {
    if (!emblem::g_game || emblem::g_game->stage != emblem::WebGame::Stage::Playing || index < 0 ||
        static_cast<std::size_t>(index) >= g_page_controls.size())
        return 0;
    engine::ui::Node* node = g_page_controls[static_cast<std::size_t>(index)].node.get();
    return node && engine::ui::tap(*node) == engine::ui::TapResult::Handled ? 1 : 0;
}

// The page was hidden (another tab, the home screen, the phone locked) or shown again.
EMSCRIPTEN_KEEPALIVE void emblem_page_visibility(int hidden) {
    using namespace emblem;
    if (!g_game || g_game->stage != WebGame::Stage::Playing) return;
    g_game->visibility.set_hidden(hidden != 0);
}

}   // extern "C"

int main() {
    emblem::g_game = new emblem::WebGame();
    std::filesystem::create_directories(emblem::kCaptureFolder);
    emblem::web::start_loading_store();
    emscripten_set_main_loop_arg(emblem::Frame, emblem::g_game, 0, false);
    return 0;
}
