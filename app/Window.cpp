// The game in a real window (SDL2 through engine/sdl/), and script mode: console commands run
// against the live window, each frame drawn for real.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "app/App.h"
#include "app/Console.h"
#include "app/WindowState.h"
#include "engine/pictures_folder.h"
#include "engine/sdl/mixer_output.h"
#include "engine/sdl/window.h"
#include "scene/KeyboardPlay.h"
#include "scene/Look.h"

namespace emblem {
namespace {

constexpr std::size_t kWindowLogLines = 2000;

// Runs the script's lines as console commands; answers go to standard output. Blank lines and
// lines starting with '#' are the script's own comments.
int RunScript(std::istream& script, Game& game, engine::sdl::Window& window) {
    engine::Engine& engine = *game.engine;
    // Script frames advance virtual time, as in the console, so a script plays the same way on
    // every machine; each frame is still drawn and shown.
    ConsoleSession console(engine, *game.scene, [&] {
        window.poll_events();
        engine.run_frame(engine::Engine::kVirtualFrame);
        window.draw_frame();
    });
    console.add_command("capture", [&](std::string_view file) -> std::vector<std::string> {
        if (file.empty()) return {"error: capture needs a file name, e.g. capture menu.png"};
        const engine::Status saved = window.capture(std::filesystem::path(file));
        return {saved ? "ok" : "error: " + saved.error()};
    });
    window.draw_frame();
    std::string line;
    while (!window.closed() && std::getline(script, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        for (const auto& answer : console.execute(line)) std::cout << answer << '\n';
        std::cout.flush();
    }
    return 0;
}

// The window's size from the command line, on the game's portrait canvas, with its fonts.
engine::sdl::WindowOptions WindowOptionsFor(const AppOptions& options) {
    engine::sdl::WindowOptions window_options;
    window_options.width = options.window_width;
    window_options.height = options.window_height;
    window_options.renderer.canvas_width = kCanvasWidth;
    window_options.renderer.canvas_height = kCanvasHeight;
    window_options.renderer.fonts_folder = options.data_folder / "fonts";
    window_options.renderer_kind =
        engine::sdl::parse_renderer_kind(options.renderer).value_or(engine::sdl::RendererKind::Automatic);
    return window_options;
}

// Notices the back key, so that the error screen closes on it as the game would.
class BackKeyWatch : public engine::SceneObject {
public:
    bool pressed = false;
    void on_frame() override { pressed = pressed || engine().device().back_key_released(); }
};

engine::ui::Node& AddText(engine::ui::Node& parent, const char* name, engine::ui::Rect rect, std::string text,
                          float size, engine::ui::Color colour, engine::ui::Text::Weight weight) {
    engine::ui::Node& node = parent.add_child(name);
    node.rect = rect;
    node.text = engine::ui::Text{std::move(text), colour, size, engine::ui::Text::Align::Center, weight, true};
    return node;
}

// A game that cannot start (a broken catalogue or language file, a store that cannot be
// opened) says why in its window until the player closes it or presses back. Nothing of the
// saved progress is touched.
int ShowStartError(const AppOptions& options, const std::string& message) {
    std::cerr << "emblem: " << message << "\n";
    engine::Engine engine(std::make_unique<engine::MemoryPrefs>());
    BackKeyWatch watch;
    engine.runtime().add(watch);
    engine.device().set_target_frame_rate(30);

    engine::ui::Node root("ErrorScreen");
    root.rect = {0, 0, kCanvasWidth, kCanvasHeight};
    root.image = engine::ui::Image{"", look::kBackground};
    engine::ui::Node& card = root.add_child("Card");
    card.rect = {60, 520, kCanvasWidth - 120, 880};
    card.image = engine::ui::Image{"", look::kCard, true, look::kCardRadius};
    AddText(card, "Title", {40, 60, card.rect.width - 80, 100}, "Emblem cannot start", look::kTitleSize, look::kAccent,
            engine::ui::Text::Weight::Bold);
    AddText(card, "Message", {40, 200, card.rect.width - 80, 520}, message, look::kBodySize, look::kText,
            engine::ui::Text::Weight::Regular);
    AddText(card, "Hint", {40, 740, card.rect.width - 80, 90}, "Your saved progress is untouched.", look::kSmallSize,
            look::kTextMuted, engine::ui::Text::Weight::Regular);

    engine::sdl::WindowOptions window_options = WindowOptionsFor(options);
    auto window = engine::sdl::Window::try_open(engine, root, window_options);
    if (window) {
        engine.start();
        while (!window.value()->closed() && !watch.pressed) window.value()->run(1);
    }
    return 2;
}

}   // namespace

int RunWindow(const AppOptions& given) {
    AppOptions options = given;
    // The window checks each picture when it first draws it: the start reads no picture.
    options.check_pictures_at_start = false;
    auto video = engine::sdl::Video::try_start();
    if (!video) {
        std::cerr << "emblem: no display available (" << video.error()
                  << "); run under Xvfb, e.g. `xvfb-run build/emblem`, or use `--console`\n";
        return 2;
    }
    std::ifstream script;
    if (options.script) {
        script.open(*options.script);
        if (!script) {
            std::cerr << "emblem: cannot read the script " << options.script->string() << "\n";
            return 2;
        }
    }
    auto made = TryMakeGame(options);
    if (!made) {
        if (options.script) {
            std::cerr << "emblem: " << made.error() << "\n";
            return 2;
        }
        return ShowStartError(options, made.error());
    }
    Game& game = made.value();
    // The player's screenshots are kept with their other pictures too.
    game.engine->device().set_pictures_folder(engine::find_pictures_folder(std::getenv));
    // Nobody reads the log of a window but a script: only the latest lines are kept.
    if (!options.script) game.engine->log().set_keep_limit(kWindowLogLines);

    // The audio device opens once the first frame is shown; what the game plays before (the
    // music its before-first-frame step starts, an early click) is kept until then.
    engine::sdl::SoundOpener sound(*game.engine);
    KeyboardPlay keyboard(*game.scene);
    engine::sdl::WindowOptions window_options = WindowOptionsFor(options);
    window_options.player_input = !options.script;
    window_options.on_first_frame_shown = [&sound] { sound.start(); };
    window_options.on_typed = [&keyboard](std::string_view typed) { keyboard.type(typed); };
    window_options.on_backspace = [&keyboard] { keyboard.take_back(); };
    // The player's window opens as it was left, unless --size says otherwise; scripts and
    // their captures always get the size they ask for.
    const std::filesystem::path state_file = options.script ? std::filesystem::path() : WindowStateFile();
    if (!state_file.empty()) {
        auto kept = LoadWindowState(state_file);
        if (!kept) {
            std::cerr << "emblem: ignoring the window's last size: " << kept.error() << "\n";
        } else if (kept.value()) {
            if (!options.window_size_chosen) {
                window_options.width = kept.value()->width;
                window_options.height = kept.value()->height;
            }
            window_options.fullscreen = kept.value()->fullscreen;
        }
    }
    auto window = engine::sdl::Window::try_open(*game.engine, game.scene->root(), window_options);
    if (!window) {
        std::cerr << "emblem: " << window.error() << "\n";
        return 2;
    }
    if (!window.value()->renderer().font_error().empty())
        std::cerr << "emblem: " << window.value()->renderer().font_error() << "; texts are not drawn\n";

    game.engine->start();
    const int status = options.script ? RunScript(script, game, *window.value()) : (window.value()->run(), 0);
    if (!state_file.empty()) {
        const WindowState left{window.value()->windowed_width(), window.value()->windowed_height(),
                               window.value()->fullscreen()};
        if (const engine::Status kept = SaveWindowState(state_file, left); !kept)
            std::cerr << "emblem: the window's size is not kept: " << kept.error() << "\n";
    }

    const engine::Status saved = game.engine->shutdown();
    const int exit_status = saved ? status : 1;
    if (!saved) std::cerr << "emblem: " << saved.error() << "\n";
    if (sound.opening()) {
        // The game never waits for the sound device (ALSA without a sound card takes a tenth of
        // a second or more). The progress is saved; the game lets go of what is its own, and the
        // process ends with the window and SDL as they are, so nothing the opener's thread
        // touches is freed under it.
        (void)window.value().release();
        game.scene.reset();
        game.engine.reset();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(exit_status);
    }
    // The window draws the scene's tree and the scene's objects run on the engine: they go in
    // that order.
    window.value().reset();
    game.scene.reset();
    return exit_status;
}

}   // namespace emblem
