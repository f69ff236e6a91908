// Pieces that every screen uses: layers, back controls, panels and bindings.
#include <cassert>

#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;

Node& SceneBuilder::add_layer(const char* name, bool in_view) {
    Node& layer =
        AddImage(scene.root(), {.name = name, .rect = {0, 0, kCanvasWidth, kCanvasHeight}, .color = look::kBackground});
    // The slides move the layer from here; a screen out of view waits just right of the canvas.
    layer.offset_x = in_view ? 0 : kCanvasWidth;
    return layer;
}

Node& SceneBuilder::add_back_button(Node& parent, const char* name) {
    const float top = (look::kTopBarHeight - look::kIconButtonSize) / 2;
    Node& back = AddButton(parent, {.name = name,
                                    .rect = {look::kMargin, top, look::kIconButtonSize, look::kIconButtonSize},
                                    .corner_radius = look::kIconButtonSize / 2,
                                    .icon = sprite::kBack});
    add_caption(back, "legendeRetour");
    back.anchor = engine::ui::Anchor::Top;
    return back;
}

Node& SceneBuilder::add_panel(Node& parent, const char* name, float card_height, bool shown) {
    Node& panel = AddNode(parent, {.name = name, .rect = {0, 0, kCanvasWidth, kCanvasHeight}, .active = shown});
    Node& backdrop =
        AddImage(panel, {.name = "Backdrop", .rect = {0, 0, kCanvasWidth, kCanvasHeight}, .color = look::kBackdrop});
    // A button without handlers: taps on the dimmed area never reach the screen beneath.
    backdrop.button = engine::ui::Button{};
    return AddImage(panel, {.name = "Card",
                            .rect = {(kCanvasWidth - look::kPanelCardWidth) / 2, (kCanvasHeight - card_height) / 2,
                                     look::kPanelCardWidth, card_height},
                            .color = look::kCard,
                            .corner_radius = look::kCardRadius});
}

Node& SceneBuilder::add_card_title(Node& card, float y) {
    return AddText(card, {.name = "Title",
                          .rect = {0, y, card.rect.width, 110},
                          .size = look::kTitleSize,
                          .weight = Text::Weight::Bold});
}

void SceneBuilder::keep_above_banner(Node& container) {
    above_banner.emplace_back(container.ref(), container.rect.height);
}

void SceneBuilder::follow_banner() {
    // After every frame, before it is drawn: the scrolling lists end where the banner's strip
    // begins, so none of their controls is ever under it.
    engine.runtime().add_end_of_frame_hook([&engine = engine, containers = above_banner] {
        const float strip = engine.ads().banner_strip_height();
        for (const auto& [container, height] : containers) {
            if (container) container->rect.height = height - strip;
        }
    });
}

bool SceneBuilder::offers(const std::string& operation) const {
    const std::size_t dot = operation.find('.');
    if (dot == std::string::npos) return false;
    const engine::ClassInfo* info = engine.registry().find_class(operation.substr(0, dot));
    return info && info->find_operation(operation.substr(dot + 1));
}

void SceneBuilder::bind(Node& control, const std::string& operation, const std::string& arguments) {
    assert(control.button && "only a button takes a click handler");
    // The objects are described before anything is bound, so a name that is not found here is
    // a typo in the builder; it is reported at once rather than at the player's first tap.
    if (!offers(operation)) {
        engine.log().error("scene: " + control.name + " is bound to " + operation + ", which no scene object offers");
    }
    control.button->on_click.push_back(engine.registry().binding(operation, arguments, engine.log()));
}

}   // namespace emblem
