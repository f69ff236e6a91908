// A level screen: the overall progress at the top and a scrolling column of level blocks.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;
using NodeRef = engine::ui::NodeRef;

namespace {

// The special-mode levels have names of their own, in level order.
NodeRef XmlReader::*const kModeNames[] = {&XmlReader::textseries, &XmlReader::textdrapeaux, &XmlReader::textjeuxMob,
                                          &XmlReader::textfilms, &XmlReader::textjeux};

}   // namespace

// Builds the level screen of one category. The modes flag picks the catalogue list, the handlers
// and the fields for the level names, while the refs the game updates go to that category's own
// state. Each turn of the loop adds one block and one entry to every per-level list, so index i
// means the same level in all of them. A second call for the same category would append a second
// set behind the first.
void SceneBuilder::build_level_screen(Node& layer, const Category& category) {
    const bool modes = category.modes;
    CategoryState& state = scene.gameManager.StateOf(category);
    XmlReader& texts = scene.xmlReader;
    const std::vector<CatalogueLevel>& levels = modes ? catalogue.modes : catalogue.classic;

    bind(add_back_button(layer, "ButtonBack"),
         modes ? "MenuManager.QuitChoixModes" : "MenuManager.QuitChoixClassiques");
    // Until the game first writes it, the overall progress shows a fresh start.
    Node& overall = AddText(layer, {.name = "Progress",
                                    .rect = {0, 40, kCanvasWidth, 120},
                                    .text = "0 / " + std::to_string(state.LogoTotal()),
                                    .size = look::kTitleSize,
                                    .weight = Text::Weight::Bold});
    overall.anchor = engine::ui::Anchor::Top;
    state.overallText = overall.ref();
    Node& caption = AddText(layer, {.name = "ProgressCaption",
                                    .rect = {0, 160, kCanvasWidth, 60},
                                    .color = look::kTextMuted,
                                    .size = look::kSmallSize});
    caption.anchor = engine::ui::Anchor::Top;
    // The caption gets no text here. It joins textcount, the list that build_logo_grid also adds
    // its caption to.
    texts.textcount.push_back(caption.ref());

    const float top = look::kTopBarHeight + 20;
    // The list starts 20 below the top bar and takes the rest of the canvas; clipping keeps
    // scrolled blocks from being drawn over the progress text above it.
    Node& list = AddContainer(
        layer,
        {.name = "Levels",
         .rect = {0, top, kCanvasWidth, kCanvasHeight - top},
         .layout = {.kind = Layout::Kind::Column, .spacing = look::kLevelBlockSpacing, .padding = 20, .scrolls = true},
         .clip_children = true});
    // Under the top bar, down to the banner on a canvas of any height.
    list.anchor = engine::ui::Anchor::Stretch;
    keep_above_banner(list);

    const float width = look::kLevelBlockWidth, height = look::kLevelBlockHeight;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        // Level 1 is always open; the others show the locked look until the game opens them.
        const bool open = i == 0;
        // A locked block does not get its catalogue colour here, so opening a level later takes
        // the colour as well as the change of visible nodes.
        Node& block = AddImage(list, {.name = "LevelBlock" + number,
                                      .rect = {0, 0, width, height},
                                      .color = open ? levels[i].colour : look::kLocked,
                                      .corner_radius = look::kCardRadius});
        // The lock decoration: a disc behind the padlock, mirroring the number's disc.
        const float disc = 160;
        // The disc's centre lies at width - 140. The padlock (48 to each side of that point) and
        // the play button (width - 250 plus half of 220) share this centre, so the button appears
        // exactly where the lock was. A change to one of the three offsets needs the same change
        // in the others.
        Node& veil = AddImage(block, {.name = "Veil",
                                      .rect = {width - 140 - disc / 2, (height - disc) / 2, disc, disc},
                                      .color = look::kLockVeil,
                                      .corner_radius = disc / 2,
                                      .active = !open});

        const float badge = 160;
        Node& circle = AddImage(block, {.name = "NumberBadge",
                                        .rect = {30, (height - badge) / 2, badge, badge},
                                        .color = look::kCard,
                                        .corner_radius = badge / 2});
        AddText(circle, {.name = "Number",
                         .rect = {0, 0, badge, badge},
                         .text = number,
                         .size = look::kTitleSize,
                         .weight = Text::Weight::Bold});

        // The badge ends at 30 + 160 = 190, so the texts start 30 to the right of it.
        const float text_x = 220, text_width = 470;
        Node& name = AddText(block, {.name = "Name",
                                     .rect = {text_x, 28, text_width, 72},
                                     .size = look::kButtonTextSize,
                                     .align = Text::Align::Left,
                                     .weight = Text::Weight::Bold});
        // Mode names go to fixed fields, so the modes catalogue may hold no more levels than
        // kModeNames has entries, and in the same order. Classic names are appended to textniveau,
        // which build_logo_grid also appends to, so the order in which the screens are built
        // decides the positions in that list.
        if (modes) texts.*kModeNames[i] = name.ref();
        else texts.textniveau.push_back(name.ref());

        const std::size_t logos = levels[i].logos.size();
        // A locked level has an empty text and a hidden bar; an open level of 20 logos starts at
        // "0 / 20".
        Node& progress = AddText(block, {.name = "Progress",
                                         .rect = {text_x, 104, text_width, 60},
                                         .text = open ? "0 / " + std::to_string(logos) : "",
                                         .align = Text::Align::Left});
        // The maximum is the number of logos, so the bar is scaled in logos and not in percent.
        Node& bar = AddSlider(block, {.name = "Bar",
                                      .rect = {text_x, 180, text_width - 30, 28},
                                      .max = static_cast<float>(logos),
                                      .active = open});

        // The button is active exactly when the veil and the padlock are not; these three must
        // change together when a level opens.
        Node& play = AddButton(block, {.name = "ButtonPlay",
                                       .rect = {width - 250, (height - 140) / 2, 220, 140},
                                       .color = look::kCard,
                                       .label = true,
                                       .label_color = look::kAccent,
                                       .active = open});
        texts.textjouer.push_back(LabelOf(play).ref());
        // The handler gets the index from zero, not the number on the badge: the block named
        // LevelBlock3 sends "2".
        bind(play, modes ? "GameManager.EnterChoixLogoModes" : "GameManager.EnterChoixLogoClass", std::to_string(i));

        Node& padlock = AddImage(block, {.name = "Padlock",
                                         .rect = {width - 140 - 48, (height - 96) / 2, 96, 96},
                                         .sprite = sprite::kPadlock,
                                         .active = !open});

        // These six lists are read side by side by level index. Leaving out a push for some level
        // would shift all later entries of that list against the others.
        state.blocks.push_back(block.ref());
        state.decorations.push_back(veil.ref());
        state.locks.push_back(padlock.ref());
        state.playButtons.push_back(play.ref());
        state.progressTexts.push_back(progress.ref());
        state.progressSliders.push_back(bar.ref());
    }
}

}   // namespace emblem
