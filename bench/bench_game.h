#pragma once
// A game for the benchmarks: the built default catalogue (the fixture when the build has not
// made it), a fresh store, an off-screen software renderer at the full 1080 x 1920 canvas, and
// on demand a real window drawing the same scene.
#include <ctime>
#include <memory>
#include <string>

#include "app/App.h"
#include "engine/sdl/renderer.h"
#include "engine/sdl/window.h"
#include "tests/support/Fixture.h"

namespace emblem::bench {

struct BenchGame {
    testing::TempFolder folder;
    Game game;
    std::unique_ptr<engine::sdl::Renderer> renderer;
    std::unique_ptr<engine::sdl::Window> window;   // see OpenBenchWindow
    std::string catalogue;                         // which catalogue it plays: "default" or "fixture"

    engine::Engine& engine() { return *game.engine; }
    Scene& scene() { return *game.scene; }
    ~BenchGame();
};

/// Builds and starts the game and its renderer (width x height output pixels); aborts with a
/// message when that fails.
std::unique_ptr<BenchGame> MakeBenchGame(int width = 1080, int height = 1920);
/// Opens a real window of width x height pixels on the scene, with the renderer the game
/// chooses (under Xvfb when DISPLAY is set, else on SDL's dummy driver). The error says why not.
engine::Status OpenBenchWindow(BenchGame& bench, int width = 1080, int height = 1920);
/// Runs and draws frames until every slide has ended (in the window once there is one).
void Settle(BenchGame& bench);
/// Opens a puzzle of classic level 1 whose pool holds 21 letters (the largest there is).
void OpenLargestPuzzle(BenchGame& bench);

/// Seconds of processor time used by this thread.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}   // namespace emblem::bench
