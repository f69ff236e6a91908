#pragma once
// The game's one scene: the eleven managers and the cues (scene/Cues.h), the UI tree of the
// seven screens and four panels, the templates, the animators and audio sources, and the
// bindings of controls to operations. The window, the console and the tests all build it with Scene::try_build.
#include <filesystem>
#include <memory>
#include <string>

#include "ads/AdsManager.h"
#include "engine/engine.h"
#include "engine/result.h"
#include "engine/ui.h"
#include "game/ArchiveManager.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "menus/MenuManager.h"
#include "menus/ParametreManager.h"
#include "menus/XmlReader.h"
#include "online/DatabaseManager.h"
#include "online/OuvertureManager.h"
#include "online/PlayfabManager.h"
#include "online/TempsManager.h"
#include "scene/Catalogue.h"
#include "scene/Cues.h"

namespace emblem {

struct SceneOptions {
    std::filesystem::path catalogue;          // the catalogue JSON file
    std::filesystem::path language_file;      // the XML language file
    std::filesystem::path data_folder;        // the game's data/ folder (sprites, slides, layout)
    std::filesystem::path generated_folder;   // what the build made from data/ (sounds)
    CatalogueOptions catalogue_options;       // e.g. whether every picture is checked at start
};

/// The reference canvas every screen is laid out on.
inline constexpr float kCanvasWidth = 1080;
inline constexpr float kCanvasHeight = 1920;

class Scene {
public:
    /// Loads the catalogue and the language file, builds the UI tree and the scene objects,
    /// wires every field and binding, registers the objects with the engine's runtime and
    /// describes them to its registry. Does not start the runtime. A catalogue or language
    /// file that cannot be used is an error naming the file and what is wrong.
    static engine::Result<std::unique_ptr<Scene>> try_build(engine::Engine& engine, const SceneOptions& options);

    ~Scene();

    GameManager gameManager;
    ArchiveManager archiveManager;
    InGameManager inGameManager;
    MenuManager menuManager;
    XmlReader xmlReader;
    ParametreManager parametreManager;
    PlayfabManager playfabManager;
    DatabaseManager databaseManager;
    OuvertureManager ouvertureManager;
    TempsManager tempsManager;
    AdsManager adsManager;
    /// The answers' and finds' effects and the level banner.
    Cues cues;

    /// The root of the UI tree: the whole canvas.
    engine::ui::Node& root() { return *root_; }
    /// Templates live outside the drawn tree.
    engine::ui::Node& templates() { return *templates_; }
    /// The warnings the catalogue check raised (the scene logs them too).
    const std::vector<std::string>& catalogue_warnings() const { return catalogue_warnings_; }

private:
    explicit Scene(engine::Engine& engine);
    engine::Engine& engine_;
    std::unique_ptr<engine::ui::Node> root_;
    std::unique_ptr<engine::ui::Node> templates_;
    std::vector<std::string> catalogue_warnings_;
    friend struct SceneBuilder;
};

}   // namespace emblem
