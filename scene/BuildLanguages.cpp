// The interface languages: the languages panel and the language buttons it shares with the
// welcome panel.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;
using NodeRef = engine::ui::NodeRef;

namespace {

// The six interface languages in the order of the language file (their ids).
struct Language {
    const char* code;   // as in the field names
    const char* native_name;
    const char* flag;
    // Pointers to members name a field of XmlReader without an object, so one loop can fill the
    // separate field of each language.
    std::string XmlReader::*flag_field;
    NodeRef XmlReader::*button;
    NodeRef XmlReader::*welcome_button;
};
// A row's position is the id its button sends, so moving a row changes the language that button
// asks for. "All" is the code of the German row, not a word for every language.
const Language kLanguages[] = {
    {"Fra", "Français", sprite::kFlagFr, &XmlReader::imageFra, &XmlReader::imageButtonFra,
     &XmlReader::imageButtonFraWelcome},
    {"Eng", "English", sprite::kFlagEn, &XmlReader::imageEng, &XmlReader::imageButtonEng,
     &XmlReader::imageButtonEngWelcome},
    {"Esp", "Español", sprite::kFlagEs, &XmlReader::imageEsp, &XmlReader::imageButtonEsp,
     &XmlReader::imageButtonEspWelcome},
    {"All", "Deutsch", sprite::kFlagDe, &XmlReader::imageAll, &XmlReader::imageButtonAll,
     &XmlReader::imageButtonAllWelcome},
    {"Ita", "Italiano", sprite::kFlagIt, &XmlReader::imageIta, &XmlReader::imageButtonIta,
     &XmlReader::imageButtonItaWelcome},
    {"Por", "Português", sprite::kFlagPt, &XmlReader::imagePor, &XmlReader::imageButtonPor,
     &XmlReader::imageButtonPorWelcome},
};

constexpr float kCardWidth = look::kPanelCardWidth;

}   // namespace

// Builds one button per language and stores its ref in the XmlReader field of the panel being
// built. The welcome flag only chooses between the two sets of fields; look, order and handler are
// the same. A second call with the same flag would overwrite the refs of the first.
Node& SceneBuilder::add_language_buttons(Node& card, float y, bool welcome) {
    const float width = look::kLanguageButtonWidth, height = look::kLanguageButtonHeight, spacing = 24;
    // Six languages in two columns make three rows with two gaps between them, which is the height
    // given here. A seventh language would need a fourth row, and so a greater height.
    Node& grid = AddContainer(card, {.name = "LanguageButtons",
                                     .rect = {0, y, kCardWidth, 3 * height + 2 * spacing},
                                     .layout = {.kind = Layout::Kind::Grid,
                                                .spacing = spacing,
                                                .columns = 2,
                                                .cell_width = width,
                                                .cell_height = height}});
    for (std::size_t id = 0; id < std::size(kLanguages); ++id) {
        const Language& entry = kLanguages[id];
        // The flag is centred in the height and ends at 24 + 120 = 144, so the name, starting at
        // 160, keeps 16 clear of it; the name's width of width - 170 leaves 10 at the right edge.
        Node& button = AddButton(grid, {.name = std::string("Button") + entry.code,
                                        .rect = {0, 0, width, height},
                                        .color = look::kNeutral,
                                        .corner_radius = look::kTileRadius,
                                        .icon = entry.flag,
                                        .icon_rect = {24, (height - 80) / 2, 120, 80},
                                        .label = true,
                                        .label_text = entry.native_name,
                                        .label_rect = {160, 0, width - 170, height},
                                        .label_color = look::kText,
                                        .label_size = look::kBodySize,
                                        .label_weight = Text::Weight::Regular,
                                        .label_align = Text::Align::Left});
        // The parentheses are needed: .* binds tighter than ?:, and the field must be chosen
        // before it is applied to the reader.
        scene.xmlReader.*(welcome ? entry.welcome_button : entry.button) = button.ref();
        // The id travels as text: the third row, Español, sends "2".
        bind(button, "XmlReader.ValueChangeCheck", std::to_string(id));
    }
    return grid;
}

void SceneBuilder::build_languages_panel(Node& layer) {
    Node& card = add_panel(layer, "PanelLanguages", 820, false);
    // The menu manager is given the card's parent, the whole panel, and not the card that
    // add_panel returns.
    scene.menuManager.panelLangues = card.parent()->ref();
    scene.xmlReader.textlangues = add_card_title(card, 50).ref();
    bind(add_back_button(card, "ButtonClose"), "MenuManager.QuitLangues");
    add_language_buttons(card, 240, false);

    XmlReader& texts = scene.xmlReader;
    // Sprite names belong to the reader and not to a button, so they are set here once and not in
    // add_language_buttons, which serves both panels.
    for (const Language& entry : kLanguages) texts.*entry.flag_field = entry.flag;
    // The chosen language's buttons take the soft accent: their dark labels stay readable.
    texts.colorSelect = look::kAccentSoft;
    texts.colorNoSelect = look::kNeutral;
}

}   // namespace emblem
