// The main menu: the game's name, the two category buttons and the settings button.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;

// Places the name, the settings button and the two category buttons directly on the layer. The
// category labels get no text here; their refs go to the reader, which holds the interface texts.
// The buttons name their handlers by string.
void SceneBuilder::build_main_menu(Node& layer) {
    XmlReader& texts = scene.xmlReader;

    AddText(layer, {.name = "GameName",
                    .rect = {0, 520, kCanvasWidth, 200},
                    .text = "EMBLEM",
                    .color = look::kAccent,
                    .size = look::kGameNameSize,
                    .weight = Text::Weight::Bold});

    // Half of the space left in the bar goes above the button, which centres it: a bar of 200 and
    // a button of 120 would give 40.
    const float top = (look::kTopBarHeight - look::kIconButtonSize) / 2;
    Node& settings = AddButton(layer, {.name = "ButtonSettings",
                                       .rect = {kCanvasWidth - look::kMargin - look::kIconButtonSize, top,
                                                look::kIconButtonSize, look::kIconButtonSize},
                                       .corner_radius = look::kIconButtonSize / 2,
                                       .icon = sprite::kSettings});
    settings.anchor = engine::ui::Anchor::Top;
    add_caption(settings, "parametre");
    bind(settings, "MenuManager.EnterParametre");

    const float width = look::kCategoryButtonWidth, height = look::kCategoryButtonHeight;
    Node& classic =
        AddButton(layer, {.name = "ButtonClassic", .rect = CentredX(kCanvasWidth, 980, width, height), .label = true});
    // This label joins the same list as the play buttons of the level blocks, so it is handled as
    // one of them; the modes label has a field of its own.
    texts.textjouer.push_back(LabelOf(classic).ref());
    bind(classic, "MenuManager.EnterChoixClassiques");

    Node& modes = AddButton(layer, {.name = "ButtonModes",
                                    .rect = CentredX(kCanvasWidth, 1240, width, height),
                                    .color = look::kSecondary,
                                    .label = true});
    texts.textmodes = LabelOf(modes).ref();
    bind(modes, "MenuManager.EnterChoixModes");
}

}   // namespace emblem
