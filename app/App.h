#pragma once
// The three ways to run the game's one scene: a window, a window driven by a script, and the
// headless console. main() parses the command line and picks one.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/result.h"
#include "scene/Scene.h"

namespace emblem {

struct AppOptions {
    std::filesystem::path catalogue;               // --catalogue FILE (default: the built-in catalogue)
    std::filesystem::path prefs;                   // --prefs FILE (default: the data folder's store)
    std::filesystem::path language_file;           // --language FILE (default: the game's own)
    std::filesystem::path config;                  // --config FILE (settings of later online services)
    std::filesystem::path data_folder;             // the game's data/ (sprites, slides)
    std::filesystem::path generated_folder;        // what the build made from data/ (sounds)
    std::filesystem::path user_folder;             // the game's own data folder (store, captures)
    std::optional<std::filesystem::path> script;   // --script FILE
    int window_width = 540, window_height = 960;   // --size WxH
    bool window_size_chosen = false;               // --size given: the remembered size is not used
    std::string renderer = "auto";                 // --renderer auto|gpu|software
    /// Whether every catalogue picture is read and checked at start (the console does; the
    /// window checks each picture when it first draws it, and draws a placeholder for a bad one).
    bool check_pictures_at_start = true;
    /// Wraps the opened store (the web page watches its commits to copy them to the browser).
    std::function<std::unique_ptr<engine::Prefs>(std::unique_ptr<engine::Prefs>)> wrap_prefs;
};

/// A built, not yet started game: the engine with its saved preferences and the scene.
struct Game {
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<Scene> scene;
};

/// Opens the saved preferences and builds the scene. The error is one clear line.
engine::Result<Game> TryMakeGame(const AppOptions& options);

/// Installs the house-ads SDK, whose layer lies over every screen of `scene` (docs/ads.md).
void InstallHouseAds(engine::Engine& engine, Scene& scene);

/// Runs the headless console on standard input and output. Returns the exit status.
int RunConsole(const AppOptions& options);
/// Opens the window and plays (or runs the script). Returns the exit status; without a
/// display it says so in one line and returns 2. Defined by the window back end.
int RunWindow(const AppOptions& options);

}   // namespace emblem
