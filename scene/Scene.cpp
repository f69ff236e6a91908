#include "scene/Scene.h"

#include "scene/SceneBuilder.h"
#include "scene/TextFile.h"

namespace emblem {

Scene::Scene(engine::Engine& engine)
    : engine_(engine),
      root_(std::make_unique<engine::ui::Node>("Root")),
      templates_(std::make_unique<engine::ui::Node>("Templates")) {
    root_->rect = {0, 0, kCanvasWidth, kCanvasHeight};
    root_->image.emplace();
    root_->image->color = look::kBackground;
    // Templates are only ever copied, never drawn or tapped.
    templates_->active = false;
}

Scene::~Scene() {
    if (engine_.ui_root() == root_.get()) engine_.set_ui_root(nullptr);
}

engine::Result<std::unique_ptr<Scene>> Scene::try_build(engine::Engine& engine, const SceneOptions& options) {
    // Everything that can fail is read first, so a refused file leaves the engine untouched.
    auto catalogue = TryLoadCatalogue(options.catalogue, options.catalogue_options);
    if (!catalogue) return engine::Error{catalogue.error()};

    const std::string language_label = "language file " + options.language_file.string();
    auto dictionary = TryReadTextFile(options.language_file);
    if (!dictionary) return engine::Error{language_label + ": " + dictionary.error()};
    if (auto checked = XmlReader::CheckDictionary(dictionary.value()); !checked) {
        return engine::Error{language_label + ": " + checked.error()};
    }

    auto slides = TryLoadSlides(options.data_folder / "slides.xml");
    if (!slides) return engine::Error{slides.error()};

    std::unique_ptr<Scene> scene(new Scene(engine));
    for (const std::string& warning : catalogue.value().warnings) {
        engine.log().warning(warning);
        scene->catalogue_warnings_.push_back(warning);
    }

    SceneBuilder builder{engine, *scene, catalogue.value()};
    // The registry describes the categories' levels as the catalogue gives them, and knows
    // every operation before the first control is bound to one.
    builder.fill_catalogue();
    builder.wire_objects();
    builder.describe_objects();
    builder.register_sprites(options.data_folder);
    builder.make_audio(options.generated_folder);
    builder.read_banner_texts(dictionary.value());
    scene->xmlReader.dictionary = std::move(dictionary.value());

    builder.build_templates();
    engine::ui::Node& root = scene->root();
    engine::ui::Node& menu = builder.add_layer("MainMenu", true);
    builder.build_main_menu(menu);
    builder.build_settings_panel(menu);
    builder.build_languages_panel(menu);
    builder.build_credits_panel(menu);
    builder.build_welcome_panel(menu);
    builder.layers.menu = menu.ref();
    for (const Category* category : {&kClassic, &kModes}) {
        const bool modes = category->modes;
        engine::ui::Node& levels = builder.add_layer(modes ? "LevelsModes" : "LevelsClassic", false);
        builder.build_level_screen(levels, *category);
        engine::ui::Node& grid = builder.add_layer(modes ? "GridModes" : "GridClassic", false);
        builder.build_logo_grid(grid, *category);
        engine::ui::Node& puzzle = builder.add_layer(modes ? "PuzzleModes" : "PuzzleClassic", false);
        builder.build_puzzle(puzzle, *category);
        auto& layers = builder.layers;
        (modes ? layers.levels_modes : layers.levels_classic) = levels.ref();
        (modes ? layers.grid_modes : layers.grid_classic) = grid.ref();
        (modes ? layers.puzzle_modes : layers.puzzle_classic) = puzzle.ref();
    }
    builder.build_banner(root);
    builder.build_notice_panel(root);
    builder.build_capture_notice(root);

    // The ads layer appends progress notes here; it is a developer aid and stays hidden.
    engine::ui::Node& debug =
        build::AddText(root, {.name = "AdsDebug",
                              .rect = {look::kMargin, kCanvasHeight - 80, kCanvasWidth - 2 * look::kMargin, 60},
                              .color = look::kDebugText,
                              .size = look::kSmallSize,
                              .align = engine::ui::Text::Align::Left,
                              .active = false});
    debug.anchor = engine::ui::Anchor::Bottom;
    scene->adsManager.textDebug = debug.ref();

    builder.make_animators(slides.value());
    builder.follow_banner();
    builder.follow_words();
    // The back key reaches a shown modal layer (a consent form, a full-screen ad) first.
    engine.set_ui_root(&root);
    return scene;
}

}   // namespace emblem
