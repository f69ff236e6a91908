// What a frame costs on the software renderer at the full 1080 x 1920 canvas, per screen;
// what a frame that changes nothing costs; how long the game takes to its first drawn frame;
// the memory it holds once every screen has been seen; and the window's frame pacing.
//
//   build/bench/frame_bench                      (all of them)
//   build/bench/frame_bench --benchmark_filter=Redraw
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/bench_game.h"
#include "engine/sdl/window.h"

namespace emblem::bench {
namespace {

constexpr int kFrames = 1200;

void ReportSpread(benchmark::State& state, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) { return seconds[static_cast<std::size_t>(q * static_cast<double>(seconds.size() - 1))]; };
    state.counters["median_ms"] = at(0.5) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
    state.counters["max_ms"] = seconds.back() * 1e3;
}

// The screens, each reached from a fresh game as a player would reach it.
const std::function<void(BenchGame&)> kScreens[] = {
    [](BenchGame& b) { b.scene().menuManager.ContinueWelcome(); },
    [](BenchGame& b) {
        b.scene().menuManager.ContinueWelcome();
        b.scene().menuManager.EnterChoixClassiques();
    },
    [](BenchGame& b) {
        b.scene().menuManager.ContinueWelcome();
        b.scene().menuManager.EnterChoixClassiques();
        b.scene().gameManager.EnterChoixLogoClass(0);
    },
    [](BenchGame& b) {
        b.scene().menuManager.ContinueWelcome();
        b.scene().menuManager.EnterChoixClassiques();
        b.scene().gameManager.EnterChoixLogoClass(0);
        Settle(b);
        OpenLargestPuzzle(b);
    },
};
const char* const kScreenNames[] = {"main menu", "level screen", "logo grid (20)", "puzzle (21 letters)"};

// From nothing to the first drawn frame: the store, the catalogue, the scene, the start-up
// steps, one frame and its drawing.
void BM_ColdStart(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto bench = MakeBenchGame();
        bench->engine().run_frame(engine::Engine::kVirtualFrame);
        bench->renderer->draw(bench->scene().root());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.SetLabel(bench->catalogue + " catalogue");
    }
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// One frame: the game's update, then the whole screen drawn again.
void BM_FullRedraw(benchmark::State& state) {
    auto bench = MakeBenchGame();
    kScreens[state.range(0)](*bench);
    Settle(*bench);
    std::vector<double> seconds;
    seconds.reserve(kFrames);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        bench->engine().run_frame(engine::Engine::kVirtualFrame);
        bench->renderer->draw(bench->scene().root(), engine::sdl::Renderer::Redraw::Always);
        seconds.push_back(ThreadSeconds() - start);
    }
    state.SetLabel(std::string(kScreenNames[state.range(0)]) + ", " + bench->catalogue + " catalogue");
    state.counters["draws"] = static_cast<double>(bench->renderer->draw_list().items.size());
    ReportSpread(state, std::move(seconds));
}
BENCHMARK(BM_FullRedraw)->DenseRange(0, 3)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// A frame in which nothing on screen changes: the update and the draw list, no drawing.
void BM_StaticFrame(benchmark::State& state) {
    auto bench = MakeBenchGame();
    kScreens[3](*bench);
    Settle(*bench);
    std::vector<double> seconds;
    seconds.reserve(kFrames);
    std::int64_t drawn = bench->renderer->frames_drawn();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        bench->engine().run_frame(engine::Engine::kVirtualFrame);
        bench->renderer->draw(bench->scene().root());
        seconds.push_back(ThreadSeconds() - start);
    }
    state.SetLabel("puzzle (21 letters), " + bench->catalogue + " catalogue");
    state.counters["frames_drawn"] = static_cast<double>(bench->renderer->frames_drawn() - drawn);
    ReportSpread(state, std::move(seconds));
}
BENCHMARK(BM_StaticFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// Every screen and panel seen once, then the largest resident size the process reached.
void BM_PeakMemoryAfterEveryScreen(benchmark::State& state) {
    for (auto _ : state) {
        auto bench = MakeBenchGame();
        MenuManager& menu = bench->scene().menuManager;
        GameManager& game = bench->scene().gameManager;
        Settle(*bench);   // the welcome panel
        menu.ContinueWelcome();
        for (auto step : {&MenuManager::EnterParametre, &MenuManager::EnterLangues, &MenuManager::QuitLangues,
                          &MenuManager::EnterCredits, &MenuManager::QuitCredits, &MenuManager::QuitParametre}) {
            (menu.*step)();
            Settle(*bench);
        }
        menu.EnterChoixClassiques();
        Settle(*bench);
        game.EnterChoixLogoClass(0);
        Settle(*bench);
        OpenLargestPuzzle(*bench);
        bench->scene().inGameManager.QuitGame();
        Settle(*bench);
        menu.QuitChoixLogo();
        menu.QuitChoixClassiques();
        menu.EnterChoixModes();
        Settle(*bench);
        game.EnterChoixLogoModes(0);
        Settle(*bench);
        game.GenerateGame(0, game.logosModesNiv1, true, true);
        Settle(*bench);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["texture_cache_MB"] = static_cast<double>(bench->renderer->cached_bytes()) / (1 << 20);
        state.SetLabel(bench->catalogue + " catalogue");
    }
}
BENCHMARK(BM_PeakMemoryAfterEveryScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window's own loop on a static main menu: the frame rate it keeps and the processor
// time it uses (a real window under Xvfb when DISPLAY is set, else SDL's dummy driver).
void BM_WindowPacing(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    auto bench = MakeBenchGame(540, 960);
    engine::sdl::WindowOptions options;
    options.renderer.fonts_folder = std::filesystem::path(EMBLEM_DATA_DIR) / "fonts";
    auto window = engine::sdl::Window::try_open(bench->engine(), bench->scene().root(), options);
    if (!window) {
        state.SkipWithError(window.error().c_str());
        return;
    }
    bench->scene().menuManager.ContinueWelcome();
    Settle(*bench);
    constexpr int kWindowFrames = 270;
    for (auto _ : state) {
        timespec cpu0{}, cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        const auto start = std::chrono::steady_clock::now();
        window.value()->run(kWindowFrames);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        const double cpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
        state.SetIterationTime(wall);
        state.counters["fps"] = kWindowFrames / wall;
        state.counters["cpu_percent"] = 100 * cpu / wall;
        state.counters["cpu_per_frame_ms"] = 1e3 * cpu / kWindowFrames;
    }
    window.value().reset();
}
BENCHMARK(BM_WindowPacing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace emblem::bench

BENCHMARK_MAIN();
