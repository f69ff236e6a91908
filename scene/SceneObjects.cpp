// The scene objects' side of the build: registration, wiring, the catalogue, the sprites and
// sounds, the animators.
#include <algorithm>
#include <system_error>

#include "engine/xml.h"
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
    Register(engine, scene.cues, "Cues");
}

void SceneBuilder::wire_objects() {
    GameManager& game = scene.gameManager;
    game.inGameManager = &scene.inGameManager;
    scene.archiveManager.gameManager = &game;

    InGameManager& inGame = scene.inGameManager;
    inGame.gameManager = &game;

    scene.menuManager.gameManager = &game;
    scene.menuManager.inGameManager = &inGame;
    scene.xmlReader.gameManager = &game;
    scene.adsManager.inGameManager = &inGame;
    scene.adsManager.menuManager = &scene.menuManager;
    // Each time the player leaves a puzzle counts towards the next interstitial.
    inGame.onPuzzleLeft = [&ads = scene.adsManager] { ads.showInter(); };
    Cues& cues = scene.cues;
    cues.gameManager = &game;
    cues.inGameManager = &inGame;
    cues.parametreManager = &scene.parametreManager;
    cues.xmlReader = &scene.xmlReader;
    connect_events();
}

// What the rules announce, connected to the menus, the sounds, the services and the texts.
void SceneBuilder::connect_events() {
    GameEvents& events = scene.gameManager.events;
    MenuManager& menus = scene.menuManager;
    ParametreManager& settings = scene.parametreManager;
    events.puzzleOpened = [&menus](const Category& category) {
        category.modes ? menus.EnterGameModes() : menus.EnterGameClass();
    };
    events.gridOpened = [&menus](const Category& category) {
        category.modes ? menus.EnterChoixLogoModes() : menus.EnterChoixLogo();
    };
    events.puzzleClosed = [&menus](const Category& category) {
        category.modes ? menus.QuitGameModes() : menus.QuitGameClass();
    };
    events.letterPlaced = [&settings] { settings.PlayClick(); };
    events.logoFound = [&settings, &cues = scene.cues](const GameEvents::Found& find) {
        settings.PlayWin();
        cues.Found(find);
    };
    events.wrongAnswer = [&cues = scene.cues](const Category& category) { cues.WrongAnswer(category); };
    events.statisticChanged = [&stats = scene.playfabManager](std::int32_t num, std::int32_t niv) {
        stats.RefreshStat(num, niv);
    };
    events.readFindCount = [&counts = scene.databaseManager](std::function<void(std::int32_t)> onCount,
                                                             std::int32_t niv, std::int32_t num, bool modes,
                                                             std::function<void()> onNoValue) {
        return counts.GetLogoInfo(std::move(onCount), niv, num, modes, std::move(onNoValue));
    };
    events.addFind = [&counts = scene.databaseManager](std::int32_t stored, std::int32_t niv, std::int32_t num,
                                                       bool modes) {
        counts.ChangeValueFirebase(stored, niv, num, modes);
    };
    events.lockedLevelText = [&texts = scene.xmlReader](std::int64_t missing) {
        return texts.LockedLevelText(missing);
    };
}

void SceneBuilder::fill_catalogue() {
    GameManager& game = scene.gameManager;
    game.State(false).Fill(catalogue.classic);
    game.State(true).Fill(catalogue.modes);

    std::size_t longest = 0;
    for (const CategoryState& state : game.categories) {
        for (const std::vector<Logos>& level : state.logos) {
            for (const Logos& logo : level) {
                longest = std::max(longest, uiaccess::CharacterCount(logo.name));
                engine.sprites().add(logo.spriteUnlock, catalogue.folder / logo.spriteUnlock);
                engine.sprites().add(logo.spriteLock, catalogue.folder / logo.spriteLock);
            }
        }
    }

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
        {"win", "win.ogg"},       {"music", "music.ogg"},   {"wrong", "wrong.wav"},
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
    settings.wrong = "wrong";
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
    // A wrong answer shakes the answer rows: three small swings that die away.
    const engine::anim::Clip shake{.duration = 0.35f, .easing = engine::anim::Easing::Linear, .swing = 22, .swings = 3};
    for (const bool modes : {false, true}) {
        engine::anim::Animator& animator =
            engine.animators().create(modes ? "Cues.animatorAnswerModes" : "Cues.animatorAnswer",
                                      modes ? layers.answer_modes : layers.answer_classic);
        animator.set_clip(Cues::kShakeTrigger, shake);
        (modes ? scene.cues.animatorAnswerModes : scene.cues.animatorAnswer) = &animator;
    }
}

void SceneBuilder::read_banner_texts(const std::string& dictionary) {
    // The banner's keys sit beside the others in the language file; a file without them shows
    // the level number alone.
    auto parsed = engine::xml::Document::try_parse(dictionary);
    if (!parsed) return;
    for (const engine::xml::Node& language : parsed.value().elements_named("language")) {
        auto& texts = scene.cues.bannerTexts.emplace_back();
        for (const engine::xml::Node& child : language.children()) {
            if (child.name() == "levelOpened" || child.name() == "levelDone") texts[child.name()] = child.inner_text();
        }
    }
}

}   // namespace emblem
