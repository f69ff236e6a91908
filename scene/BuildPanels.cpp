// The settings, credits and welcome panels over the main menu.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;
using NodeRef = engine::ui::NodeRef;

namespace {

// Children of a card are placed in the card's own coordinates, so the widths in this file come
// from the card and not from the canvas.
constexpr float kCardWidth = look::kPanelCardWidth;
constexpr float kCardPadding = look::kCardPadding;

// A settings row: a label on the left and a square switch tile on the right.
Node& AddSwitchRow(Node& card, const char* row_name, const char* button_name, const char* icon, float y,
                   NodeRef& label_field) {
    // The row leaves one padding free on both sides of the card. Its children count from the row's
    // corner: the tile sits flush against the right edge, and the label takes what remains less a
    // gap of 20. A change of tile size therefore moves both together.
    Node& row = AddNode(
        card, {.name = row_name, .rect = {kCardPadding, y, kCardWidth - 2 * kCardPadding, look::kIconButtonSize}});
    Node& label = AddText(row, {.name = "Label",
                                .rect = {0, 0, row.rect.width - look::kIconButtonSize - 20, look::kIconButtonSize},
                                .size = look::kBodySize,
                                .align = Text::Align::Left});
    // The label is built without text. Its ref goes out through label_field, so the caller decides
    // who writes the words, while the returned tile lets the caller bind the click and reach the
    // icon.
    label_field = label.ref();
    return AddButton(row,
                     {.name = button_name,
                      .rect = {row.rect.width - look::kIconButtonSize, 0, look::kIconButtonSize, look::kIconButtonSize},
                      .color = look::kNeutral,
                      .corner_radius = look::kTileRadius,
                      .icon = icon});
}

}   // namespace

// Builds the card from top to bottom and gives the managers refs to the nodes they work on. The
// rows start at 240, 430, 620 and 810, a step of 190, and the credits button follows at 1030; a
// new row means moving what lies below it and raising the height of 1250. Clicks are bound by
// name, so renaming a handler means changing its string here too.
void SceneBuilder::build_settings_panel(Node& layer) {
    XmlReader& texts = scene.xmlReader;
    ParametreManager& settings = scene.parametreManager;
    Node& card = add_panel(layer, "PanelSettings", 1250, false);
    // add_panel returns the card, but the manager keeps the card's parent, the whole panel.
    scene.menuManager.panelParametre = card.parent()->ref();
    texts.textparametre = add_card_title(card, 50).ref();
    bind(add_back_button(card, "ButtonClose"), "MenuManager.QuitParametre");

    // The manager receives both pictures of the two switches. The rows themselves are built with
    // the "on" picture, whatever the player's setting is, because nothing here reads it.
    settings.sonsOpen = sprite::kSoundOn;
    settings.sonsMute = sprite::kSoundOff;
    settings.musiqueOpen = sprite::kMusicOn;
    settings.musiqueMute = sprite::kMusicOff;
    Node& sound = AddSwitchRow(card, "RowSound", "ButtonSound", sprite::kSoundOn, 240, texts.textsons);
    // This is the icon inside the tile, not the tile, so a change of picture leaves the background
    // and the click alone.
    settings.imageSons = IconOf(sound).ref();
    bind(sound, "ParametreManager.ChangeSons");
    Node& music = AddSwitchRow(card, "RowMusic", "ButtonMusic", sprite::kMusicOn, 430, texts.textmusique);
    settings.imageMusique = IconOf(music).ref();
    bind(music, "ParametreManager.ChangeMusique");
    // The animations: off keeps the find and the wrong answer to colour changes.
    Cues& cues = scene.cues;
    cues.motionOn = sprite::kMotionOn;
    cues.motionOff = sprite::kMotionOff;
    NodeRef motionLabel;
    Node& motion = AddSwitchRow(card, "RowMotion", "ButtonMotion", sprite::kMotionOn, 620, motionLabel);
    // This label has no field of its own among the texts, unlike the other rows, so it is filled
    // through the captions list under the key "animations".
    captions.push_back({motionLabel, "animations"});
    cues.imageMotion = IconOf(motion).ref();
    bind(motion, "Cues.ChangeMotion");

    // The current language: its flag on the button that opens the languages panel.
    Node& language = AddSwitchRow(card, "RowLanguage", "ButtonLanguages", sprite::kFlagFr, 810, texts.textlangueActu);
    texts.imageFlagsParametre = IconOf(language).ref();
    bind(language, "MenuManager.EnterLangues");

    // The credits open from a star with its caption written beside it.
    Node& credits = AddButton(card, {.name = "ButtonCredits",
                                     .rect = CentredX(kCardWidth, 1030, 400, look::kIconButtonSize),
                                     .color = look::kNeutral,
                                     .icon = sprite::kStar,
                                     .icon_rect = {30, 30, 80, 80},
                                     .label = true,
                                     .label_rect = {120, 0, 260, look::kIconButtonSize},
                                     .label_color = look::kText,
                                     .label_size = look::kBodySize});
    // The icon box ends at 30 + 80 = 110 and the label box runs from 120 to 380 in a button 400
    // wide, so a wider icon would run into the caption. The key is the one the credits card uses
    // for its title, which keeps the two wordings equal.
    captions.push_back({LabelOf(credits).ref(), "titreCredits"});
    bind(credits, "MenuManager.EnterCredits");
}

void SceneBuilder::build_credits_panel(Node& layer) {
    Node& card = add_panel(layer, "PanelCredits", 1100, false);
    scene.menuManager.panelCredits = card.parent()->ref();
    captions.push_back({add_card_title(card, 50).ref(), "titreCredits"});
    bind(add_back_button(card, "ButtonClose"), "MenuManager.QuitCredits");
    // Who made what: the fonts, sounds and logo sources with their licences, in the player's
    // language (the language file's "credits").
    scene.xmlReader.textcredits = AddText(card, {.name = "Body",
                                                 .rect = {kCardPadding, 220, kCardWidth - 2 * kCardPadding, 680},
                                                 .color = look::kText,
                                                 .size = look::kSmallSize,
                                                 .align = Text::Align::Left,
                                                 .wrap = true})
                                      .ref();
    // The operator's page, only when the settings name a real one.
    const std::string& url = engine.settings().credits_url;
    // Whatever the panel needs in all cases has to be built above this return; below it comes the
    // link alone.
    if (!IsRealWebAddress(url)) return;
    // Drops the scheme for display: with https the "://" is found at index 5 and the text starts
    // at index 8. This relies on the check above, since without a "://" the sum would wrap round
    // to 2 and cut two characters.
    const std::string shown = url.substr(url.find("://") + 3);
    Node& link = AddButton(card, {.name = "ButtonCreditsLink",
                                  .rect = CentredX(kCardWidth, 920, kCardWidth - 2 * kCardPadding, 120),
                                  .color = look::kNeutral,
                                  .label = true,
                                  .label_text = shown,
                                  .label_color = look::kText,
                                  .label_size = look::kSmallSize,
                                  .label_weight = Text::Weight::Regular});
    // The click carries the full address with its scheme, not the shortened text on the button.
    bind(link, "MenuManager.OpenUrlButton", url);
}

void SceneBuilder::build_welcome_panel(Node& layer) {
    // Shown as built: the welcome rule hides it from the second launch on.
    Node& card = add_panel(layer, "PanelWelcome", 1260, true);
    scene.menuManager.panelWelcome = card.parent()->ref();
    AddText(card, {.name = "GameName",
                   .rect = {0, 60, kCardWidth, 140},
                   .text = "EMBLEM",
                   .color = look::kAccent,
                   .size = look::kTitleSize * 1.25f,
                   .weight = Text::Weight::Bold});
    // The language buttons start at 260 and the privacy text at 750, so they have 490 units of
    // height before the two overlap.
    add_language_buttons(card, 260, true);
    scene.xmlReader.textregleConf = AddText(card, {.name = "Privacy",
                                                   .rect = {kCardPadding, 750, kCardWidth - 2 * kCardPadding, 220},
                                                   .color = look::kTextMuted,
                                                   .size = look::kSmallSize,
                                                   .wrap = true})
                                        .ref();
    Node& go = AddButton(card, {.name = "ButtonContinue", .rect = CentredX(kCardWidth, 1010, 600, 180), .label = true});
    // textjouer is a list, so this label is added to it and does not replace labels registered
    // before.
    scene.xmlReader.textjouer.push_back(LabelOf(go).ref());
    bind(go, "MenuManager.ContinueWelcome");
}

}   // namespace emblem
