// What the house ads cost a frame on the software renderer at the full 1080 x 1920 canvas: the
// puzzle with the banner strip, and the rewarded ad with its countdown, each drawn in full;
// the demo's own pictures (build/data/ads/) are served by a scripted ads service.
//
//   build/bench/ads_bench
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "bench/bench_game.h"
#include "engine/http_fake.h"

namespace emblem::bench {
namespace {

// Used both as the fixed iteration count and as the space reserved for timings, so the vector does
// not grow while frames are measured.
constexpr int kFrames = 600;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The game on the puzzle screen, its banner and rewarded ad loaded from the scripted service.
std::unique_ptr<BenchGame> PuzzleWithAds(benchmark::State& state) {
    auto bench = MakeBenchGame();
    const auto pictures = std::filesystem::path(EMBLEM_GENERATED_DATA_DIR) / "ads";
    // Tested before any route is set up. A null return means the benchmark is already marked as
    // skipped, so callers just return.
    if (!std::filesystem::exists(pictures / "rewarded.png")) {
        state.SkipWithError("the demo's house-ad pictures are not drawn (build/data/ads)");
        return nullptr;
    }
    using engine::http::FakeAnswer;
    auto service = std::make_unique<engine::http::FakeBackend>();
    // Each format gets two routes. A request for "banner" matches by prefix, whatever its query
    // holds, and is answered with JSON naming banner.png; the second route then serves that
    // picture's bytes from disk.
    for (const char* format : {"banner", "rewarded"}) {
        service->route_prefix(
            engine::http::Method::Get, std::string("http://127.0.0.1:8750/v1/ads/") + format + "?",
            FakeAnswer::reply(200, std::string(R"({"ad_id": 1, "image_url": "http://pictures/)") + format +
                                       R"(.png", "click_url": "https://example.org/", "seconds": 30})"));
        service->route(engine::http::Method::Get, std::string("http://pictures/") + format + ".png",
                       FakeAnswer::reply(200, ReadFile(pictures / (std::string(format) + ".png"))));
    }
    service->route(engine::http::Method::Post, "http://127.0.0.1:8750/v1/ads/events", FakeAnswer::reply(204));
    // Ownership of the service moves to the engine here, so the routes are added first, and the
    // service is in place before the ads are requested below.
    bench->engine().http().set_backend(std::move(service));
    AdsManager& ads = bench->scene().adsManager;
    ads.LoadAd();
    ads.LoadRewardedAd();
    bench->scene().menuManager.ContinueWelcome();
    bench->scene().menuManager.EnterChoixClassiques();
    bench->scene().gameManager.EnterChoixLogoClass(0);
    Settle(*bench);
    OpenLargestPuzzle(*bench);
    // Five more frames run after the puzzle opens, before the ads' state is checked.
    for (int i = 0; i < 5; ++i) bench->engine().run_frame(engine::Engine::kVirtualFrame);
    // Without this check a failed load would go unnoticed and the timings would describe a puzzle
    // without its ads.
    if (!bench->engine().ads().state().banner_shown || !ads.isLoaded) {
        state.SkipWithError("the house ads did not load");
        return nullptr;
    }
    return bench;
}

// Times each frame on its own, game step and drawing together, using ThreadSeconds for both
// readings. The counters describe these samples, apart from the draw count, which is read once
// after the loop and so belongs to the last frame drawn.
void RunFrames(benchmark::State& state, BenchGame& bench) {
    std::vector<double> seconds;
    seconds.reserve(kFrames);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        bench.engine().run_frame(engine::Engine::kVirtualFrame);
        bench.renderer->draw(bench.scene().root(), engine::sdl::Renderer::Redraw::Always);
        seconds.push_back(ThreadSeconds() - start);
    }
    // Sorting puts the slowest frame last and the median in the middle: with 600 samples the index
    // is 300, the upper of the two middle values. The factor 1e3 turns seconds into milliseconds.
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_ms"] = seconds[seconds.size() / 2] * 1e3;
    state.counters["max_ms"] = seconds.back() * 1e3;
    state.counters["draws"] = static_cast<double>(bench.renderer->draw_list().items.size());
}

void BM_PuzzleWithBanner(benchmark::State& state) {
    auto bench = PuzzleWithAds(state);
    if (!bench) return;
    RunFrames(state, *bench);
}
// The count is fixed so that the library does not choose its own, which keeps the median and
// maximum drawn from equally many frames on each run.
BENCHMARK(BM_PuzzleWithBanner)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_RewardedCountdown(benchmark::State& state) {
    auto bench = PuzzleWithAds(state);
    if (!bench) return;
    // The ad is shown before the timed loop, so opening it is not part of the figures. If it does
    // not cover the game, the run is skipped instead of timing the plain puzzle.
    bench->scene().adsManager.ShowRewardedAd();
    if (!bench->engine().ads().covers_game()) {
        state.SkipWithError("the rewarded ad did not show");
        return;
    }
    RunFrames(state, *bench);
}
BENCHMARK(BM_RewardedCountdown)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}   // namespace
}   // namespace emblem::bench

BENCHMARK_MAIN();
