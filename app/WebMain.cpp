// The game in a phone's browser (the web build): the same scene as the window, its frames
// handed out by the browser (one per display refresh), the saved store kept in IndexedDB and
// the catalogue's pictures fetched as the screen needs them.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include <algorithm>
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
#include "engine/web/captures.h"
#include "engine/web/console_bridge.h"
#include "engine/web/late_sounds.h"
#include "engine/web/page_commands.h"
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
constexpr const char* kLateMusic = "sounds/music.ogg";
// The music file's first bytes: an answer without them is not the music.
constexpr const char* kMusicSignature = "OggS";
// The site's online settings, written there by the page when the site has an online.json.
constexpr const char* kSiteSettings = "/tmp/site-online.json";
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

struct WebGame;

// The browser's and the window's side of the page's console commands.
class PageView final : public engine::web::PageView {
public:
    explicit PageView(WebGame& web) : web_(web) {}
    engine::ui::Node* resolve(std::string_view path) override;
    engine::web::CanvasFit fit() override;
    void full_frame() override;

private:
    WebGame& web_;
};

struct WebGame {
    enum class Stage { LoadingStore, Playing, Stopped };
    Stage stage = Stage::LoadingStore;
    Game game;
    engine::web::WatchedPrefs* prefs = nullptr;   // owned by the engine
    std::unique_ptr<engine::sdl::Window> window;
    std::unique_ptr<engine::web::PictureLoader> pictures;
    engine::web::LateSounds* sounds = nullptr;   // owned by the engine's audio; null when silent
    std::unique_ptr<engine::web::LateMusic> music;
    engine::web::StoreCopies store{[](auto done) { web::start_copying_store(std::move(done)); },
                                   [this] { return prefs ? prefs->changes() : 0; }};
    std::unique_ptr<ConsoleSession> console;   // the page's tests and figures ask through it
    PageView view{*this};
    std::unique_ptr<engine::web::PageCommands> commands;
    engine::web::ConsoleBridge bridge;
    engine::web::FrameClock clock{kLongestFrame};
    PageControls controls;
    engine::web::PageVisibility visibility{controls, store, clock};
};

WebGame* g_game = nullptr;

engine::ui::Node* PageView::resolve(std::string_view path) { return web_.console->resolve(path); }

engine::web::CanvasFit PageView::fit() {
    const engine::sdl::Viewport& view = web_.window->renderer().viewport();
    engine::web::CanvasFit fit{.scale = view.scale, .offset_x = view.offset_x, .offset_y = view.offset_y};
    int pixels_h = 1;
    double css_h = 1;
    emscripten_get_canvas_element_size("#canvas", &fit.pixels_width, &pixels_h);
    emscripten_get_element_css_size("#canvas", &fit.css_width, &css_h);
    return fit;
}

void PageView::full_frame() {
    web_.game.engine->run_frame(1.0 / 60);
    web_.window->renderer().draw(web_.game.scene->root(), engine::sdl::Renderer::Redraw::Always);
    web_.window->renderer().present();
}

// The console of the live game, plus the page's own commands for its tests and figures.
void OpenConsole(WebGame& web) {
    engine::Engine& engine = *web.game.engine;
    web.console = std::make_unique<ConsoleSession>(engine, *web.game.scene, [&web] {
        web.game.engine->run_frame(engine::Engine::kVirtualFrame);
        web.window->draw_frame();
    });
    web.commands = std::make_unique<engine::web::PageCommands>(
        engine, web.game.scene->root(), web.view,
        engine::web::PageCommands::Parts{*web.pictures, *web.music, web.sounds, web.store});
    web.commands->add_to([&web](std::string name, engine::web::PageCommands::Handler handler) {
        web.console->add_command(std::move(name), std::move(handler));
    });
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
    // The package's pictures are stand-ins until the real ones are fetched, and the window checks
    // each picture when it first draws it: the start opens none of them.
    options.check_pictures_at_start = false;
    // The online services are the page's own: same origin, so no cross-origin rules apply.
    std::string origin;
    for (char c : web::page_origin())
        if (static_cast<unsigned char>(c) >= 0x20) origin += c;
    nlohmann::json online = {
        {"backend_url", origin}, {"counters_url", origin}, {"board_url", origin}, {"ads_url", origin}};
    // The site's own online.json (handed over by the page, e.g. from tools/play-web.sh) may name
    // the board's codes; the settings reader checks them as it checks a settings file's.
    if (std::ifstream site{kSiteSettings}) {
        const nlohmann::json extra = nlohmann::json::parse(site, nullptr, false);
        if (!extra.is_object()) std::fprintf(stderr, "emblem: the site's online.json is not a JSON object; ignored\n");
        for (const char* key : {"board_public_code", "board_private_code"})
            if (extra.is_object() && extra.contains(key) && extra[key].is_string()) online[key] = extra[key];
    }
    const std::filesystem::path settings = "/tmp/online.json";
    std::ofstream(settings) << online.dump() << "\n";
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
    web.music = std::make_unique<engine::web::LateMusic>(
        engine.log(), kGameFolder, kLateMusic, kMusicSignature,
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
    const engine::sdl::Viewport& view = window.renderer().viewport();
    web.pictures->frame(web.game.scene->root(), kCanvasWidth, std::max(kCanvasHeight, view.canvas_height),
                        web.clock.now());
    if (web.commands->redraw_always() || web.pictures->arrived() != arrived) {
        window.renderer().draw(web.game.scene->root(), engine::sdl::Renderer::Redraw::Always);
        window.renderer().present();
    } else {
        window.draw_frame();
    }
    engine::web::hand_over_captures(kCaptureFolder, web::offer_download);
    web.music->frame(web.clock.now());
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
