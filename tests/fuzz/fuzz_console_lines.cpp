// The console's command lines: each line of the input is executed on the game's real scene,
// built on the tests' fixture catalogue with in-memory saved preferences. Every answer must be
// at least one line; nothing may crash.
//
// NOTE: building the scene takes milliseconds, so one scene serves many inputs and is built
// anew every kRunsPerScene inputs: a fault may need the inputs before it to show. Long runs of
// frames are cut short, so that one input stays within milliseconds.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/Console.h"
#include "tests/support/Fixture.h"

namespace {

constexpr int kRunsPerScene = 200;
constexpr long kMostFrames = 20;
constexpr double kLongestWait = 0.25;

struct Game {
    emblem::testing::TempFolder folder;
    emblem::testing::FixtureCatalogue catalogue = emblem::testing::WriteFixtureCatalogue(folder.path() / "catalogue");
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<emblem::Scene> scene;
    std::unique_ptr<emblem::ConsoleSession> console;
    int runs = 0;

    void build() {
        console.reset();
        scene.reset();
        engine = std::make_unique<engine::Engine>(std::make_unique<engine::MemoryPrefs>());
        engine->device().seed_random(7);
        engine->device().set_data_folder(folder.path() / "user");
        emblem::SceneOptions options;
        options.catalogue = catalogue.file;
        options.language_file = std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml";
        options.data_folder = EMBLEM_DATA_DIR;
        options.generated_folder = EMBLEM_GENERATED_DATA_DIR;
        options.catalogue_options.check_pictures = false;
        auto built = emblem::Scene::try_build(*engine, options);
        if (!built) std::abort();
        scene = built.release();
        engine->start();
        console = std::make_unique<emblem::ConsoleSession>(*engine, *scene);
        runs = 0;
    }
    ~Game() {
        console.reset();
        scene.reset();
        engine.reset();
    }
};

// Lines that would run for a long time are not a fault the fuzzer should find.
bool TooLong(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    auto number_after = [&](std::string_view command) -> std::string_view {
        if (line.substr(0, command.size()) != command) return {};
        std::string_view rest = line.substr(command.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        return rest.empty() ? std::string_view("0") : rest;
    };
    if (auto count = number_after("frames "); !count.empty()) {
        long frames = 0;
        auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), frames);
        return error != std::errc() || frames > kMostFrames;
    }
    if (auto seconds = number_after("wait "); !seconds.empty()) {
        double wait = 0;
        auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), wait);
        // Waits the console refuses (NaN, infinite, negative, over a day) are quick: they stay.
        return error == std::errc() && wait > kLongestWait && wait <= 86400;
    }
    return false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Game game;
    if (!game.console || game.runs++ >= kRunsPerScene) game.build();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (TooLong(line)) continue;
        if (game.console->execute(line).empty()) std::abort();
    }
    return 0;
}
