/*
 * Builds a ready-to-start game from the options and runs it as a line-based console on standard
 * input and output. TryMakeGame works in stages (settings, preferences, device identifier, engine,
 * scene) and returns the first error it meets, so a caller gets either a complete Game or one
 * message. RunConsole starts the engine, executes lines until the input ends, then shuts the
 * engine down.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include "app/App.h"
#include "app/Console.h"
#include "app/Settings.h"
#include "engine/device_id.h"
#ifdef __EMSCRIPTEN__
#include "engine/http_fetch.h"
#else
#include "engine/http_curl.h"
#endif

namespace emblem {

engine::Result<Game> TryMakeGame(const AppOptions& options) {
    auto settings = TryReadSettings(options.config);
    if (!settings) return engine::Error{settings.error()};
    const auto prefs_file = options.prefs.empty() ? options.user_folder / "prefs.sqlite" : options.prefs;
    auto prefs = engine::try_open_sqlite_prefs(prefs_file);
    if (!prefs) return engine::Error{prefs.error()};
    // The wrapper takes over the opened store and its result replaces it, which has to happen
    // before the engine is given the preferences.
    if (options.wrap_prefs) prefs = options.wrap_prefs(prefs.release());
    auto device_id = engine::try_load_device_id(prefs_file);
    if (!device_id) return engine::Error{device_id.error()};

    Game game;
    game.engine = std::make_unique<engine::Engine>(prefs.release());
    auto& device = game.engine->device();
    // Captures go next to the saved preferences: the game's own data folder.
    device.set_data_folder(options.prefs.empty() ? options.user_folder : prefs_file.parent_path());
    device.set_device_id(device_id.release());
    // The online test below reads the engine's own settings, so they must be in place first.
    game.engine->settings() = settings.release();
    game.engine->http().set_user_agent(std::string("emblem/") + EMBLEM_VERSION);
    // Offline by choice: no back end, so no request ever leaves the machine.
    if (game.engine->settings().online) {
#ifdef __EMSCRIPTEN__
        auto backend = engine::http::try_make_fetch_backend();
#else
        auto backend = engine::http::try_make_curl_backend();
#endif
        if (!backend) return engine::Error{backend.error()};
        game.engine->http().set_backend(backend.release());
    }

    SceneOptions scene_options;
    scene_options.catalogue = options.catalogue;
    scene_options.catalogue_options.check_pictures = options.check_pictures_at_start;
    scene_options.language_file = options.language_file;
    scene_options.data_folder = options.data_folder;
    scene_options.generated_folder = options.generated_folder;
    auto scene = Scene::try_build(*game.engine, scene_options);
    if (!scene) return engine::Error{scene.error()};
    game.scene = scene.release();
    // The ad callbacks keep references to the engine and the scene, both held through pointers, so
    // moving the Game out to the caller leaves those references valid.
    InstallHouseAds(*game.engine, *game.scene);
    return game;
}

int RunConsole(const AppOptions& options) {
    auto game = TryMakeGame(options);
    if (!game) {
        std::cerr << "emblem: " << game.error() << "\n";
        return 2;
    }
    Game& running = game.value();
    running.engine->start();
    ConsoleSession console(*running.engine, *running.scene);
    std::string line;
    while (std::getline(std::cin, line)) {
        for (const auto& answer : console.execute(line)) std::cout << answer << '\n';
        std::cout.flush();
    }
    // The exit codes tell the outcomes apart: 2 when the game could not be built, 1 when shutdown
    // fails, 0 otherwise.
    if (auto status = running.engine->shutdown(); !status) {
        std::cerr << "emblem: " << status.error() << "\n";
        return 1;
    }
    // The scene's objects go before the engine that runs them.
    running.scene.reset();
    return 0;
}

}   // namespace emblem
