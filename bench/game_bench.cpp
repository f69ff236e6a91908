// Prints what the game's core costs: the console's start-up to its first answer with a
// 300-logo catalogue (a real process, median of several runs), and the in-process cost of a
// puzzle set-up with a 21-token pool and of a classic level-screen refresh.
//
//   build/bench/game_bench [CATALOGUE]   (default: the built-in catalogue, else the fixture)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/Console.h"
#include "tests/support/Fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Takes the middle of the sorted values, or the upper of the two middle ones for an even count: 15
// values give index 7, 4 give index 2. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times one console run through the shell, from launch to exit, with a single request as input.
// Runs given the same folder share one preferences path.
double ConsoleStartupMs(const std::filesystem::path& catalogue, const std::filesystem::path& folder) {
    const auto input = folder / "input.txt";
    // The temporary stream closes at the end of this statement, so the request is on disk before
    // the shell opens the file.
    std::ofstream(input) << "get MenuManager.where\n";
    const std::string command = std::string("'") + EMBLEM_BINARY + "' --console --catalogue '" + catalogue.string() +
                                "' --prefs '" + (folder / "bench-prefs.sqlite").string() + "' --config '" +
                                emblem::testing::WriteOfflineSettings(folder).string() + "' < '" + input.string() +
                                "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the console failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Averages each round over many calls, so that reading the clock weighs little, and takes the
// median of seven rounds, so that one disturbed round doesn't move the result. With 2000 calls, a
// round of 5000 us counts as 2.5 us per call.
template <typename F>
double MicrosecondsPerCall(int calls, F&& call) {
    std::vector<double> samples;
    for (int round = 0; round < 7; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) call();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    return Median(samples);
}

}   // namespace

int main(int argc, char** argv) {
    emblem::testing::TempFolder temp;
    std::filesystem::path catalogue = argc > 1 ? argv[1] : EMBLEM_DEFAULT_CATALOGUE;
    // A path given on the command line that doesn't exist also falls back to the fixture.
    if (!std::filesystem::exists(catalogue))
        catalogue = emblem::testing::WriteFixtureCatalogue(temp.path() / "fixture").file;

    ConsoleStartupMs(catalogue, temp.path());   // warms the file cache
    std::vector<double> startups;
    for (int i = 0; i < 15; ++i) startups.push_back(ConsoleStartupMs(catalogue, temp.path()));
    std::printf("console start-up to first answer (%s): median %.1f ms over %zu runs\n", catalogue.string().c_str(),
                Median(startups), startups.size());

    engine::Engine engine(std::make_unique<engine::MemoryPrefs>());
    emblem::SceneOptions options{catalogue,
                                 std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml",
                                 EMBLEM_DATA_DIR,
                                 EMBLEM_GENERATED_DATA_DIR,
                                 {}};
    auto scene = emblem::Scene::try_build(engine, options);
    if (!scene) {
        std::fprintf(stderr, "%s\n", scene.error().c_str());
        return 1;
    }
    engine.start();
    emblem::GameManager& game = scene.value()->gameManager;

    // The first classic logo whose name asks for the full pool of 21 tokens.
    const std::vector<emblem::Logos>* list = &game.State(false).logos[0];
    int index = 0;
    // Stops at the first level with a match; if none has one, list and index still name the first
    // logo of logos[0].
    for (int level = 1; level <= 10; ++level) {
        const auto* candidate = game.State(false).ListOf(level);
        auto found = std::find_if(candidate->begin(), candidate->end(),
                                  [](const emblem::Logos& logo) { return logo.name.size() >= 11; });
        if (found != candidate->end()) {
            list = candidate;
            index = static_cast<int>(found - candidate->begin());
            break;
        }
    }
    // Seven rounds of 2000 set the same puzzle up 14000 times; the pool size printed next is what
    // the last call left.
    const double generate = MicrosecondsPerCall(2000, [&] { game.GenerateGame(index, *list, false, false); });
    std::printf("GenerateGame (\"%s\", %zu tokens in the pool): %.2f us per call\n", (*list)[index].name.c_str(),
                game.State(false).pool->children().size(), generate);
    engine::ui::collect_destroyed();

    const double refresh = MicrosecondsPerCall(2000, [&] { game.RefreshUIChoixNivClass(); });
    std::printf("RefreshUIChoixNivClass: %.2f us per call\n", refresh);
    engine.log().take_unread();
    // Lets the scene go while the engine it was built on is still alive.
    scene.value().reset();
    return 0;
}
