// The scene objects' side of the build: registration, wiring, the catalogue, the sprites and
// sounds, the animators.
#include <algorithm>
#include <system_error>

#include "game/UiAccess.h"
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {
namespace {

// The answer slots the scene provides even for a catalogue of short names.
constexpr std::size_t kMinimumSlots = 24;

template <typename T>
void Register(engine::Engine& engine, T& object, const char* class_name) {
    engine.runtime().add(object);
    object.describe(engine.registry().add_class(class_name));
}

}   // namespace

void SceneBuilder::describe_objects() {
    // The runtime steps the objects in this order.
    Register(engine, scene.gameManager, "GameManager");
    Register(engine, scene.archiveManager, "ArchiveManager");
    Register(engine, scene.inGameManager, "InGameManager");
    Register(engine, scene.menuManager, "MenuManager");
    Register(engine, scene.xmlReader, "XmlReader");
    Register(engine, scene.parametreManager, "ParametreManager");
    Register(engine, scene.playfabManager, "PlayfabManager");
    Register(engine, scene.databaseManager, "DatabaseManager");
    Register(engine, scene.ouvertureManager, "OuvertureManager");
    Register(engine, scene.tempsManager, "TempsManager");
    Register(engine, scene.adsManager, "AdsManager");
}

void SceneBuilder::wire_objects() {
    GameManager& game = scene.gameManager;
    game.menuManager = &scene.menuManager;
    game.archiveManager = &scene.archiveManager;
    game.xmlReader = &scene.xmlReader;
    game.inGameManager = &scene.inGameManager;

    InGameManager& inGame = scene.inGameManager;
    inGame.parametreManager = &scene.parametreManager;
    inGame.playfabManager = &scene.playfabManager;
    inGame.gameManager = &scene.gameManager;
    inGame.menuManager = &scene.menuManager;
    inGame.databaseManager = &scene.databaseManager;

    scene.menuManager.gameManager = &scene.gameManager;
    scene.menuManager.inGameManager = &scene.inGameManager;
    scene.xmlReader.gameManager = &scene.gameManager;
    scene.adsManager.inGameManager = &scene.inGameManager;
    // Each time the player leaves a puzzle counts towards the next interstitial.
    inGame.onPuzzleLeft = [&ads = scene.adsManager] { ads.showInter(); };
}

void SceneBuilder::fill_catalogue() {
    GameManager& game = scene.gameManager;
    ArchiveManager& archive = scene.archiveManager;
    std::vector<Logos>* classic[] = {&game.logosNiv1, &game.logosNiv2, &game.logosNiv3, &game.logosNiv4,
                                     &game.logosNiv5, &game.logosNiv6, &game.logosNiv7, &game.logosNiv8,
                                     &game.logosNiv9, &game.logosNiv10};
    std::vector<Logos>* modes[] = {&game.logosModesNiv1, &game.logosModesNiv2, &archive.logosModesNiv3,
                                   &archive.logosModesNiv4, &archive.logosModesNiv5};

    std::size_t longest = 0;
    auto fill = [&](const std::vector<CatalogueLevel>& levels, std::vector<Logos>* const* lists,
                    std::vector<std::int32_t>& thresholds, std::vector<engine::ui::Color>& colours,
                    std::vector<std::int32_t>& counters) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const CatalogueLevel& level = levels[i];
            *lists[i] = level.logos;
            thresholds.push_back(level.threshold);
            colours.push_back(level.colour);
            for (const Logos& logo : level.logos) {
                longest = std::max(longest, uiaccess::CharacterCount(logo.name));
                engine.sprites().add(logo.spriteUnlock, catalogue.folder / logo.spriteUnlock);
                engine.sprites().add(logo.spriteLock, catalogue.folder / logo.spriteLock);
            }
        }
        counters.assign(levels.size(), 0);
    };
    fill(catalogue.classic, classic, game.LogosCountToDeblock, game.ColorFondNiv, game.LogosCountDeblockOnNiv);
    fill(catalogue.modes, modes, game.LogosCountModesToDeblock, game.ColorFondNivModes,
         game.LogosCountDeblockOnNivModes);

    // One slot per character of the longest name.
    game.response.assign(std::max(kMinimumSlots, longest), NodeRef{});
}

void SceneBuilder::register_sprites(const std::filesystem::path& data_folder) {
    // Every file of data/sprites/ is the sprite "ui/<stem>"; a PNG wins over a drawing of the
    // same stem. A missing folder or file leaves the sprite without a file (drawn as nothing).
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(data_folder / "sprites", error)) {
        const auto extension = entry.path().extension();
        // Only pictures: the folder also holds its licence note.
        if (entry.is_regular_file(error) && (extension == ".svg" || extension == ".png")) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const bool a_png = a.extension() == ".png", b_png = b.extension() == ".png";
        return a_png != b_png ? b_png : a < b;
    });
    for (const auto& file : files) engine.sprites().add(sprite::kPrefix + file.stem().string(), file);
}

void SceneBuilder::make_audio(const std::filesystem::path& generated_folder) {
    // The short clicks as WAV, the long sounds as Ogg Vorbis (data/CMakeLists.txt).
    static constexpr std::pair<const char*, const char*> kClips[] = {
        {"click1", "click1.wav"}, {"click2", "click2.wav"}, {"click3", "click3.wav"},
        {"win", "win.ogg"},       {"music", "music.ogg"},
    };
    for (const auto& [clip, file] : kClips) engine.audio().register_clip(clip, generated_folder / "sounds" / file);

    ParametreManager& settings = scene.parametreManager;
    engine::audio::Source& music = engine.audio().create_source("ParametreManager.audioSourceMusique");
    music.loop = true;
    music.clip = "music";
    // The music runs from the start; the music switch only mutes it.
    music.play();
    settings.audioSourceMusique = &music;
    settings.audioSourceSons = &engine.audio().create_source("ParametreManager.audioSourceSons");
    settings.click = {"click1", "click2", "click3"};
    settings.win = "win";
}

void SceneBuilder::make_animators(const SlideClips& slides) {
    struct Screen {
        engine::anim::Animator* MenuManager::*field;
        const char* label;
        NodeRef Layers::*layer;
    };
    static constexpr Screen kScreens[] = {
        {&MenuManager::animatorMenu, "MenuManager.animatorMenu", &Layers::menu},
        {&MenuManager::animatorChoixModes, "MenuManager.animatorChoixModes", &Layers::levels_modes},
        {&MenuManager::animatorChoixLogoModes, "MenuManager.animatorChoixLogoModes", &Layers::grid_modes},
        {&MenuManager::animatorChoixClassique, "MenuManager.animatorChoixClassique", &Layers::levels_classic},
        {&MenuManager::animatorChoixLogoClass, "MenuManager.animatorChoixLogoClass", &Layers::grid_classic},
        {&MenuManager::animatorGame, "MenuManager.animatorGame", &Layers::puzzle_classic},
        {&MenuManager::animatorGameModes, "MenuManager.animatorGameModes", &Layers::puzzle_modes},
    };
    for (const Screen& screen : kScreens) {
        engine::anim::Animator& animator = engine.animators().create(screen.label, layers.*screen.layer);
        // Trigger names are distinct per kind of screen, so every animator can know them all.
        for (const auto& [trigger, clip] : slides) animator.set_clip(trigger, clip);
        scene.menuManager.*screen.field = &animator;
    }
}

}   // namespace emblem
