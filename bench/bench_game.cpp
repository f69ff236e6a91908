/*
 * Builds a complete game in a temporary folder and drives it to the states worth timing.
 * MakeBenchGame returns it started, with an off-screen renderer; OpenBenchWindow can then add a
 * window on the same scene, and Settle draws to the window once it exists, to the renderer until
 * then. OpenLargestPuzzle ends by settling, so its puzzle is at rest when a timing starts. A game
 * or renderer that can't be made ends the process, while a window that can't be opened comes back
 * as an error.
 */
#include "bench/bench_game.h"

#include <cstdio>
#include <cstdlib>

namespace emblem::bench {

// The window and the renderer were made from the engine and the window also from the scene's root,
// so both go before the scene.
BenchGame::~BenchGame() {
    window.reset();
    renderer.reset();
    game.scene.reset();
}

std::unique_ptr<BenchGame> MakeBenchGame(int width, int height) {
    auto bench = std::make_unique<BenchGame>();
    AppOptions options;
    options.catalogue = EMBLEM_DEFAULT_CATALOGUE;
    bench->catalogue = "default";
    if (!std::filesystem::exists(options.catalogue)) {
        options.catalogue = testing::WriteFixtureCatalogue(bench->folder.path() / "catalogue").file;
        bench->catalogue = "fixture";
    }
    options.language_file = std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml";
    options.data_folder = EMBLEM_DATA_DIR;
    options.generated_folder = EMBLEM_GENERATED_DATA_DIR;
    options.user_folder = bench->folder.path() / "user";
    std::filesystem::create_directories(options.user_folder);
    auto made = TryMakeGame(options);
    if (!made) {
        std::fprintf(stderr, "bench: the game did not build: %s\n", made.error().c_str());
        std::exit(1);
    }
    bench->game = std::move(made.value());
    engine::sdl::RendererOptions renderer_options;
    renderer_options.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
    auto renderer = engine::sdl::Renderer::try_create_offscreen(bench->engine(), width, height, renderer_options);
    if (!renderer) {
        std::fprintf(stderr, "bench: no renderer: %s\n", renderer.error().c_str());
        std::exit(1);
    }
    bench->renderer = renderer.release();
    bench->engine().start();
    return bench;
}

engine::Status OpenBenchWindow(BenchGame& bench, int width, int height) {
    // The final 0 keeps a driver already set in the environment.
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    engine::sdl::WindowOptions options;
    options.width = width;
    options.height = height;
    options.renderer.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
    options.player_input = false;
    auto window = engine::sdl::Window::try_open(bench.engine(), bench.scene().root(), options);
    if (!window) return engine::Error{window.error()};
    bench.window = window.release();
    return {};
}

void Settle(BenchGame& bench) {
    // Tests after the frame, so even a game at rest gets one update and one drawing.
    do {
        bench.engine().run_frame(engine::Engine::kVirtualFrame);
        if (bench.window) {
            bench.window->poll_events();
            bench.window->draw_frame();
        } else {
            bench.renderer->draw(bench.scene().root());
        }
    } while (bench.engine().animators().busy());
}

void OpenLargestPuzzle(BenchGame& bench) {
    GameManager& game = bench.scene().gameManager;
    const auto& level = game.State(false).logos[0];
    std::size_t best = 0, best_size = 0;
    game.GenerateGame(0, level, true, false);
    // Each trial sets a puzzle up and counts its pool; the first of equal sizes wins.
    for (std::size_t i = 0; i < level.size() && best_size < 21; ++i) {
        game.GenerateGame(static_cast<std::int32_t>(i), level, false, false);
        const std::size_t size = game.State(false).pool->children().size();
        if (size > best_size) {
            best = i;
            best_size = size;
        }
    }
    // The last trial need not be the largest: sizes 18, 15 leave index 1 set up while best is 0.
    game.GenerateGame(static_cast<std::int32_t>(best), level, false, false);
    engine::ui::collect_destroyed();
    Settle(bench);
}

}   // namespace emblem::bench
