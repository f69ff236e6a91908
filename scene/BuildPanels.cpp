// The panels over the main menu (settings, languages, credits, welcome) and the notice panel.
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
    std::string XmlReader::*flag_field;
    NodeRef XmlReader::*button;
    NodeRef XmlReader::*welcome_button;
};
const Language kLanguages[] = {
    {"Fra", "Français", sprite::kFlagFr, &XmlReader::imageFra, &XmlReader::imageButtonFra, &XmlReader::imageButtonFraWelcome},
    {"Eng", "English", sprite::kFlagEn, &XmlReader::imageEng, &XmlReader::imageButtonEng, &XmlReader::imageButtonEngWelcome},
    {"Esp", "Español", sprite::kFlagEs, &XmlReader::imageEsp, &XmlReader::imageButtonEsp, &XmlReader::imageButtonEspWelcome},
    {"All", "Deutsch", sprite::kFlagDe, &XmlReader::imageAll, &XmlReader::imageButtonAll, &XmlReader::imageButtonAllWelcome},
    {"Ita", "Italiano", sprite::kFlagIt, &XmlReader::imageIta, &XmlReader::imageButtonIta, &XmlReader::imageButtonItaWelcome},
    {"Por", "Português", sprite::kFlagPt, &XmlReader::imagePor, &XmlReader::imageButtonPor, &XmlReader::imageButtonPorWelcome},
};

constexpr float kCardWidth = look::kPanelCardWidth;
constexpr float kCardPadding = 60;

Node& AddCardTitle(Node& card, float y) {
    return AddText(card, {.name = "Title",
                          .rect = {0, y, kCardWidth, 110},
                          .size = look::kTitleSize,
                          .weight = Text::Weight::Bold});
}

// A settings row: a label on the left and a square switch tile on the right.
Node& AddSwitchRow(Node& card, const char* row_name, const char* button_name, const char* icon, float y,
                   NodeRef& label_field) {
    Node& row = AddNode(card, {.name = row_name, .rect = {kCardPadding, y, kCardWidth - 2 * kCardPadding, look::kIconButtonSize}});
    Node& label = AddText(row, {.name = "Label",
                                .rect = {0, 0, row.rect.width - look::kIconButtonSize - 20, look::kIconButtonSize},
                                .size = look::kBodySize,
                                .align = Text::Align::Left});
    label_field = label.ref();
    return AddButton(row, {.name = button_name,
                           .rect = {row.rect.width - look::kIconButtonSize, 0, look::kIconButtonSize, look::kIconButtonSize},
                           .color = look::kNeutral,
                           .corner_radius = look::kTileRadius,
                           .icon = icon});
}

} // namespace

void SceneBuilder::build_settings_panel(Node& layer) {
    XmlReader& texts = scene.xmlReader;
    ParametreManager& settings = scene.parametreManager;
    Node& card = add_panel(layer, "PanelSettings", 1060, false);
    scene.menuManager.panelParametre = card.parent()->ref();
    texts.textparametre = AddCardTitle(card, 50).ref();
    bind(add_back_button(card, "ButtonClose"), "MenuManager.QuitParametre");

    settings.sonsOpen = sprite::kSoundOn;
    settings.sonsMute = sprite::kSoundOff;
    settings.musiqueOpen = sprite::kMusicOn;
    settings.musiqueMute = sprite::kMusicOff;
    Node& sound = AddSwitchRow(card, "RowSound", "ButtonSound", sprite::kSoundOn, 240, texts.textsons);
    settings.imageSons = IconOf(sound).ref();
    bind(sound, "ParametreManager.ChangeSons");
    Node& music = AddSwitchRow(card, "RowMusic", "ButtonMusic", sprite::kMusicOn, 430, texts.textmusique);
    settings.imageMusique = IconOf(music).ref();
    bind(music, "ParametreManager.ChangeMusique");

    // The current language: its flag on the button that opens the languages panel.
    Node& language = AddSwitchRow(card, "RowLanguage", "ButtonLanguages", sprite::kFlagFr, 620, texts.textlangueActu);
    texts.imageFlagsParametre = IconOf(language).ref();
    bind(language, "MenuManager.EnterLangues");

    Node& credits = AddButton(card, {.name = "ButtonCredits",
                                     .rect = CentredX(kCardWidth, 840, 400, look::kIconButtonSize),
                                     .color = look::kNeutral,
                                     .icon = sprite::kStar});
    bind(credits, "MenuManager.EnterCredits");

    for (const Language& entry : kLanguages) texts.*entry.flag_field = entry.flag;
    texts.colorSelect = look::kAccentSoft;
    texts.colorNoSelect = look::kNeutral;
}

namespace {

// Six language buttons in a grid of two columns; `welcome` picks the welcome panel's fields.
Node& AddLanguageGrid(SceneBuilder& builder, Node& card, float y, bool welcome) {
    const float width = look::kLanguageButtonWidth, height = look::kLanguageButtonHeight, spacing = 24;
    Node& grid = AddContainer(card, {.name = "LanguageButtons",
                                     .rect = {0, y, kCardWidth, 3 * height + 2 * spacing},
                                     .layout = {.kind = Layout::Kind::Grid,
                                                .spacing = spacing,
                                                .columns = 2,
                                                .cell_width = width,
                                                .cell_height = height}});
    for (std::size_t id = 0; id < std::size(kLanguages); ++id) {
        const Language& entry = kLanguages[id];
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
        builder.scene.xmlReader.*(welcome ? entry.welcome_button : entry.button) = button.ref();
        builder.bind(button, "XmlReader.ValueChangeCheck", std::to_string(id));
    }
    return grid;
}

} // namespace

void SceneBuilder::build_languages_panel(Node& layer) {
    Node& card = add_panel(layer, "PanelLanguages", 820, false);
    scene.menuManager.panelLangues = card.parent()->ref();
    scene.xmlReader.textlangues = AddCardTitle(card, 50).ref();
    bind(add_back_button(card, "ButtonClose"), "MenuManager.QuitLangues");
    AddLanguageGrid(*this, card, 240, false);
}

void SceneBuilder::build_credits_panel(Node& layer) {
    Node& card = add_panel(layer, "PanelCredits", 1100, false);
    scene.menuManager.panelCredits = card.parent()->ref();
    AddImage(card, {.name = "Icon", .rect = CentredX(kCardWidth, 50, 120, 120), .sprite = sprite::kStar});
    bind(add_back_button(card, "ButtonClose"), "MenuManager.QuitCredits");
    scene.xmlReader.textcredits = AddText(card, {.name = "Body",
                                                 .rect = {kCardPadding, 220, kCardWidth - 2 * kCardPadding, 620},
                                                 .size = look::kBodySize,
                                                 .wrap = true})
                                      .ref();
    Node& link = AddButton(card, {.name = "ButtonCreditsLink",
                                  .rect = CentredX(kCardWidth, 880, kCardWidth - 2 * kCardPadding, 140),
                                  .color = look::kNeutral,
                                  .label = true,
                                  .label_text = "example.org/emblem/credits",
                                  .label_color = look::kText,
                                  .label_size = look::kSmallSize,
                                  .label_weight = Text::Weight::Regular});
    bind(link, "MenuManager.OpenUrlButton", kCreditsUrl);
}

void SceneBuilder::build_welcome_panel(Node& layer) {
    // Shown as built: the welcome rule hides it from the second launch on.
    Node& card = add_panel(layer, "PanelWelcome", 1440, true);
    scene.menuManager.panelWelcome = card.parent()->ref();
    AddText(card, {.name = "GameName",
                   .rect = {0, 60, kCardWidth, 140},
                   .text = "EMBLEM",
                   .color = look::kAccent,
                   .size = look::kTitleSize * 1.25f,
                   .weight = Text::Weight::Bold});
    AddLanguageGrid(*this, card, 260, true);
    scene.xmlReader.textregleConf = AddText(card, {.name = "Privacy",
                                                   .rect = {kCardPadding, 760, kCardWidth - 2 * kCardPadding, 360},
                                                   .color = look::kTextMuted,
                                                   .size = look::kSmallSize,
                                                   .wrap = true})
                                        .ref();
    Node& go = AddButton(card, {.name = "ButtonContinue",
                                .rect = CentredX(kCardWidth, 1180, 600, 180),
                                .label = true});
    scene.xmlReader.textjouer.push_back(LabelOf(go).ref());
    bind(go, "MenuManager.ContinueWelcome");
}

void SceneBuilder::build_notice_panel(Node& root) {
    // The operators' notice, over every screen; the backend fills and shows it.
    PlayfabManager& notice = scene.playfabManager;
    Node& card = add_panel(root, "PanelNotice", 1300, false);
    notice.notifObject = card.parent()->ref();
    notice.rawImageNotif = AddImage(card, {.name = "Picture", .rect = CentredX(kCardWidth, 60, 640, 420), .active = false}).ref();
    notice.textNotif = AddText(card, {.name = "Message",
                                      .rect = {kCardPadding, 520, kCardWidth - 2 * kCardPadding, 380},
                                      .color = notice.black,
                                      .size = look::kBodySize,
                                      .wrap = true})
                           .ref();
    Node& link = AddButton(card, {.name = "ButtonLink",
                                  .rect = CentredX(kCardWidth, 930, 640, 140),
                                  .label = true,
                                  .active = false});
    notice.buttonNotif = link.ref();
    const float close = 100;
    Node& over_picture = AddButton(card, {.name = "ButtonCloseOverPicture",
                                          .rect = {kCardWidth - close - 30, 30, close, close},
                                          .corner_radius = close / 2,
                                          .icon = sprite::kBack,
                                          .active = false});
    Node& below = AddButton(card, {.name = "ButtonClose",
                                   .rect = CentredX(kCardWidth, 1120, close * 1.4f, close * 1.4f),
                                   .corner_radius = close * 0.7f,
                                   .icon = sprite::kBack});
    notice.buttonCloseImage = over_picture.ref();
    notice.buttonCloseNoImage = below.ref();
    // The notice's operations arrive with the game backend; until then nothing opens the panel.
    if (offers("PlayfabManager.closeNotif")) {
        bind(over_picture, "PlayfabManager.closeNotif");
        bind(below, "PlayfabManager.closeNotif");
    }
}

} // namespace emblem
