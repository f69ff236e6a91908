// What frames cost, per screen: off-screen on the software renderer at the full 1080 x 1920
// canvas, and in a real window with the renderer the game chooses (under Xvfb when DISPLAY is
// set, e.g. `xvfb-run -s "-screen 0 1080x1920x24" build/bench/frame_bench`); what a frame that
// changes nothing costs; how long the game takes to its first drawn frame, in process and as
// a player starts it; the memory it holds once every screen has been seen; the cache sizes.
//
//   build/bench/frame_bench                      (all of them)
//   build/bench/frame_bench --benchmark_filter=Window
//   EMBLEM_BENCH_BASELINE=OTHER/emblem build/bench/frame_bench --benchmark_filter=Process
//       (starts another build of the game in turn with this one: figures side by side)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/bench_game.h"
#include "bench/bench_process.h"
#include "engine/sdl/window.h"

namespace emblem::bench {
namespace {

constexpr int kFrames = 1200;
const engine::sdl::CacheBudget kBudget;
const std::size_t kCacheBudget = kBudget.picture_bytes + kBudget.text_bytes + kBudget.shape_bytes;

void ReportSpread(benchmark::State& state, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
        return seconds[static_cast<std::size_t>(q * static_cast<double>(seconds.size() - 1))];
    };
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
        game.GenerateGame(0, game.State(true).logos[0], true, true);
        Settle(*bench);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        const auto caches = bench->renderer->cache_figures();
        state.counters["texture_cache_MB"] = static_cast<double>(bench->renderer->cached_bytes()) / (1 << 20);
        state.counters["pictures_MB"] = static_cast<double>(caches.picture_bytes) / (1 << 20);
        state.counters["texts_MB"] = static_cast<double>(caches.text_bytes) / (1 << 20);
        state.counters["shapes_MB"] = static_cast<double>(caches.shape_bytes) / (1 << 20);
        state.counters["cache_budget_MB"] = static_cast<double>(kCacheBudget) / (1 << 20);
        state.counters["evictions"] = static_cast<double>(caches.evictions);
        state.counters["open_fonts"] = caches.open_fonts;
        state.SetLabel(bench->catalogue + " catalogue");
    }
}
BENCHMARK(BM_PeakMemoryAfterEveryScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::unique_ptr<BenchGame> WindowOn(benchmark::State& state, int screen) {
    auto bench = MakeBenchGame();
    if (engine::Status opened = OpenBenchWindow(*bench); !opened) {
        state.SkipWithError(opened.error().c_str());
        return nullptr;
    }
    kScreens[screen](*bench);
    Settle(*bench);
    return bench;
}

// One frame of the window's loop with the whole screen drawn again and shown: events, the
// game's update, drawing, presenting. The processor time counts every thread of the process
// (a software OpenGL spreads its work over many).
void BM_WindowFrame(benchmark::State& state) {
    auto bench = WindowOn(state, static_cast<int>(state.range(0)));
    if (!bench) return;
    engine::sdl::Window& window = *bench->window;
    std::vector<double> seconds;
    seconds.reserve(kFrames);
    const double cpu_start = ProcessSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.poll_events();
        window.deliver_taps();
        bench->engine().run_frame(engine::Engine::kVirtualFrame);
        window.renderer().draw(bench->scene().root(), engine::sdl::Renderer::Redraw::Always);
        window.renderer().present();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["cpu_per_frame_ms"] = (ProcessSeconds() - cpu_start) * 1e3 / static_cast<double>(seconds.size());
    state.counters["cache_MB"] = static_cast<double>(window.renderer().cached_bytes()) / (1 << 20);
    state.SetLabel(std::string(kScreenNames[state.range(0)]) + ", " + window.renderer_name() + " renderer");
    ReportSpread(state, std::move(seconds));
}
BENCHMARK(BM_WindowFrame)->DenseRange(0, 3)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// The window's own paced loop on a screen where nothing moves: the frame rate it keeps and the
// processor time it uses per frame, sleeping included (the median of five rounds of two seconds:
// a shared machine's noise comes in bursts).
void BM_WindowStaticScreen(benchmark::State& state) {
    auto bench = WindowOn(state, static_cast<int>(state.range(0)));
    if (!bench) return;
    constexpr int kRounds = 5, kRoundFrames = 180;
    for (auto _ : state) {
        std::vector<double> cpu_per_frame, frames_per_second;
        double total_wall = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double cpu_start = ProcessSeconds();
            const auto start = std::chrono::steady_clock::now();
            bench->window->run(kRoundFrames);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpu_per_frame.push_back((ProcessSeconds() - cpu_start) / kRoundFrames);
            frames_per_second.push_back(kRoundFrames / wall);
            total_wall += wall;
        }
        state.SetIterationTime(total_wall);
        std::sort(cpu_per_frame.begin(), cpu_per_frame.end());
        std::sort(frames_per_second.begin(), frames_per_second.end());
        state.counters["fps"] = frames_per_second[kRounds / 2];
        state.counters["cpu_per_frame_ms"] = cpu_per_frame[kRounds / 2] * 1e3;
        state.counters["cpu_per_frame_max_ms"] = cpu_per_frame.back() * 1e3;
    }
    state.SetLabel(std::string(kScreenNames[state.range(0)]) + ", " + bench->window->renderer_name() + " renderer");
}
BENCHMARK(BM_WindowStaticScreen)->DenseRange(0, 3)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The game as a player starts it, a new player each time (a fresh store): the script's first
// answer is written once the first frame has been drawn and shown.
constexpr const char* kFirstFrameScript = "get MenuManager.where\n";

// Every screen and panel once, as docs/demo.script visits them, without the captures.
constexpr const char* kEveryScreenScript =
    "frames 10\ncall MenuManager.ContinueWelcome\nframes 2\ncall MenuManager.EnterParametre\nframes 2\n"
    "call MenuManager.EnterLangues\nframes 2\ncall MenuManager.QuitLangues\ncall MenuManager.EnterCredits\nframes 2\n"
    "call MenuManager.QuitCredits\ncall MenuManager.QuitParametre\ncall MenuManager.EnterChoixClassiques\nwait 0.5\n"
    "call GameManager.EnterChoixLogoClass 0\nwait 0.5\ntap GameManager.ContentChoixLogoClass/3\nwait 0.5\n"
    "tap GameManager.choixLettres/0\ntap GameManager.choixLettres/4\nframes 2\ncall InGameManager.RecompenseADS\n"
    "wait 1\nkey back\nwait 0.5\nkey back\nwait 0.5\nkey back\nwait 0.5\ncall MenuManager.EnterChoixModes\nwait 0.5\n"
    "call GameManager.EnterChoixLogoModes 0\nwait 0.5\ntap GameManager.ContentChoixLogoModes/0\nwait 0.5\n"
    "call XmlReader.ValueChangeCheck 1\nframes 2\nkey back\nwait 0.5\nkey back\nwait 0.5\nkey back\nwait 0.5\n"
    "get MenuManager.where\n";

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `script` in every game program measured (this build's, and the baseline's when given)
// in turn, `runs` times each; returns each program's runs.
std::vector<std::vector<ProcessRun>> RunScriptInTurn(const char* script, int runs, benchmark::State& state) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    testing::TempFolder folder;
    const auto file = folder.path() / "bench.script";
    std::ofstream(file) << script;
    std::vector<std::filesystem::path> programs{GameBinary()};
    if (!BaselineBinary().empty()) programs.push_back(BaselineBinary());
    std::vector<std::vector<ProcessRun>> results(programs.size());
    for (int run = -1; run < runs; ++run) {   // run -1 warms the file cache
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const auto prefs = folder.path() / ("prefs-" + std::to_string(p) + "-" + std::to_string(run) + ".sqlite");
            ProcessRun result =
                RunProcess(programs[p], {"--script", file.string(), "--prefs", prefs.string(), "--size", "1080x1920"});
            if (result.status != 0 || result.first_line_ms < 0) {
                state.SkipWithError(("the game failed: " + programs[p].string()).c_str());
                return {};
            }
            if (run >= 0) results[p].push_back(result);
        }
    }
    return results;
}

void BM_ProcessFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto results = RunScriptInTurn(kFirstFrameScript, 15, state);
        if (results.empty()) return;
        const char* names[] = {"first_frame_ms", "baseline_first_frame_ms"};
        for (std::size_t p = 0; p < results.size(); ++p) {
            std::vector<double> ms;
            for (const auto& run : results[p]) ms.push_back(run.first_line_ms);
            state.counters[names[p]] = Median(ms);
        }
        state.SetIterationTime(state.counters["first_frame_ms"] / 1e3);
    }
    state.SetLabel("median of 15 starts of " + GameBinary().filename().string());
}
BENCHMARK(BM_ProcessFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProcessPeakMemoryAfterEveryScreen(benchmark::State& state) {
    for (auto _ : state) {
        auto results = RunScriptInTurn(kEveryScreenScript, 3, state);
        if (results.empty()) return;
        const char* names[] = {"peak_rss_MB", "baseline_peak_rss_MB"};
        for (std::size_t p = 0; p < results.size(); ++p) {
            std::vector<double> megabytes;
            for (const auto& run : results[p]) megabytes.push_back(run.peak_rss_mb);
            state.counters[names[p]] = Median(megabytes);
        }
    }
    state.SetLabel("median of 3 runs, every screen at 1080x1920");
}
BENCHMARK(BM_ProcessPeakMemoryAfterEveryScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

}   // namespace
}   // namespace emblem::bench

BENCHMARK_MAIN();
