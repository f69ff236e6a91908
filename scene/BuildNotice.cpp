// The operators' notice panel, over every screen; the game backend fills and shows it.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;

namespace {
constexpr float kCardWidth = look::kPanelCardWidth;
constexpr float kCardPadding = look::kCardPadding;
}   // namespace

// Builds the notice and gives its nodes to PlayfabManager, whose tasks switch them on as text and
// picture become ready. From top to bottom the card holds the picture (60 to 480), the message
// (520 to 900), the link (930 to 1070) and the lower close button (1120 to 1260).
void SceneBuilder::build_notice_panel(Node& root) {
    PlayfabManager& notice = scene.playfabManager;
    Node& card = add_panel(root, "PanelNotice", 1300, false);
    // closeNotif hides this node, the card's parent, and everything in the panel goes with it.
    notice.notifObject = card.parent()->ref();
    notice.rawImageNotif =
        AddImage(card, {.name = "Picture", .rect = CentredX(kCardWidth, 60, 640, 420), .active = false}).ref();
    // The text starts in the manager's own black, the colour FillNotice also uses for numbers
    // other than 1 and 2.
    notice.textNotif = AddText(card, {.name = "Message",
                                      .rect = {kCardPadding, 520, kCardWidth - 2 * kCardPadding, 380},
                                      .color = notice.black,
                                      .size = look::kBodySize,
                                      .wrap = true})
                           .ref();
    Node& link = AddButton(
        card, {.name = "ButtonLink", .rect = CentredX(kCardWidth, 930, 640, 140), .label = true, .active = false});
    // No handler is bound here: FillNotice adds it once the link's address is known.
    notice.buttonNotif = link.ref();
    const float close = 100;
    // The corner button serves a notice with a picture, the lower one a notice without. Both start
    // inactive because the manager chooses between them later.
    Node& over_picture = AddButton(card, {.name = "ButtonCloseOverPicture",
                                          .rect = {kCardWidth - close - 30, 30, close, close},
                                          .corner_radius = close / 2,
                                          .icon = sprite::kClose,
                                          .active = false});
    Node& below = AddButton(card, {.name = "ButtonClose",
                                   .rect = CentredX(kCardWidth, 1120, close * 1.4f, close * 1.4f),
                                   .corner_radius = close * 0.7f,
                                   .icon = sprite::kClose,
                                   .active = false});
    notice.buttonCloseImage = over_picture.ref();
    notice.buttonCloseNoImage = below.ref();
    add_caption(over_picture, "legendeFermer");
    add_caption(below, "legendeFermer");
    bind(over_picture, "PlayfabManager.closeNotif");
    bind(below, "PlayfabManager.closeNotif");
}

}   // namespace emblem
