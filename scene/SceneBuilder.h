#pragma once
// The scene's builder (internal to scene/). Scene::try_build loads what can fail first, then
// runs the steps below in order; each screen has its own source file.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/Keys.h"
#include "scene/Catalogue.h"
#include "scene/Defs.h"
#include "scene/Scene.h"
#include "scene/Slides.h"

namespace emblem {

/// True for an http or https address of a real host: not a placeholder such as example.org.
bool IsRealWebAddress(std::string_view url);

struct SceneBuilder {
    using Node = engine::ui::Node;
    using NodeRef = engine::ui::NodeRef;

    engine::Engine& engine;
    Scene& scene;
    const Catalogue& catalogue;

    // Scene.cpp: objects, data and wiring.
    void fill_catalogue();   // the categories' state, before the registry describes it
    void wire_objects();     // manager pointers and the game's events
    void connect_events();
    void describe_objects();   // runtime order and registry, before any binding
    void register_sprites(const std::filesystem::path& data_folder);
    void make_audio(const std::filesystem::path& generated_folder);
    void make_animators(const SlideClips& slides);
    void read_banner_texts(const std::string& dictionary);

    // Look-independent pieces every screen uses (Scene.cpp).
    /// A full-canvas screen layer; screens not in view wait off the canvas to the right.
    Node& add_layer(const char* name, bool in_view);
    /// The round back control of a screen's top bar (top-left).
    Node& add_back_button(Node& parent, const char* name);
    /// A full-canvas panel over the main menu: a dim backdrop that swallows taps and a centred
    /// card `card_height` tall. Returns the card; the panel is its parent.
    Node& add_panel(Node& parent, const char* name, float card_height, bool shown);
    /// The title line at the top of a panel's card.
    Node& add_card_title(Node& card, float y);
    /// Adds a click handler that calls "Class.Operation ARGS" through the registry.
    void bind(Node& control, const std::string& operation, const std::string& arguments = {});
    /// True when a described scene object offers "Class.Operation".
    bool offers(const std::string& operation) const;

    // One source file per screen.
    void build_templates();                   // BuildTemplates.cpp
    void build_main_menu(Node& layer);        // BuildMainMenu.cpp
    void build_settings_panel(Node& layer);   // BuildPanels.cpp
    void build_credits_panel(Node& layer);
    void build_welcome_panel(Node& layer);
    void build_languages_panel(Node& layer);   // BuildLanguages.cpp
    /// The six language buttons, in language-id order; `welcome` picks the welcome panel's fields.
    Node& add_language_buttons(Node& card, float y, bool welcome);
    void build_notice_panel(Node& root);                              // BuildNotice.cpp
    void build_capture_notice(Node& root);                            // CaptureNotice.cpp
    void build_level_screen(Node& layer, const Category& category);   // BuildLevelScreen.cpp
    void build_logo_grid(Node& layer, const Category& category);      // BuildLogoGrid.cpp
    void build_puzzle(Node& layer, const Category& category);         // BuildPuzzle.cpp
    void build_banner(Node& root);                                    // BuildPuzzle.cpp

    /// Keeps `container` (which reaches the bottom of the canvas) clear of a shown banner.
    void keep_above_banner(Node& container);
    /// Makes the containers given to keep_above_banner follow the banner, frame by frame.
    void follow_banner();
    std::vector<std::pair<NodeRef, float>> above_banner = {};   // container, full height

    // Wording.cpp: captions and the words after counts.
    /// Puts a short caption under a control drawn only as an icon; its text is the language
    /// file's `key` in the player's language.
    void add_caption(Node& control, const char* key);
    /// Keeps the captions in the player's language and the words after each count agreeing
    /// with its number, frame by frame.
    void follow_words();
    struct Caption {
        NodeRef text;
        std::string key;
    };
    std::vector<Caption> captions = {};

    /// The screen layers, for the animators.
    struct Layers {
        NodeRef menu, levels_classic, grid_classic, puzzle_classic, levels_modes, grid_modes, puzzle_modes;
        NodeRef answer_classic, answer_modes;   // the answer rows of each puzzle screen
    } layers = {};
};

}   // namespace emblem
