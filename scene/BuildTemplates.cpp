// The templates the game copies at run time: answer slots, pool letters and logo buttons.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;

void SceneBuilder::build_templates() {
    Node& templates = scene.templates();
    GameManager& game = scene.gameManager;
    const float slot = look::kSlotSize;
    const float tile = look::kPoolTileSize;
    const float logo = look::kLogoTileSize;

    // Answer slot: its own image is the visible empty box; its text starts empty because an
    // empty text is what marks a slot as free.
    Node& answer = AddButton(templates, {.name = "LetterSlot",
                                         .rect = {0, 0, slot, slot},
                                         .color = look::kSlot,
                                         .corner_radius = look::kSlotRadius,
                                         .sprite = sprite::kSlot,
                                         .label = true,
                                         .label_color = look::kText,
                                         .label_size = look::kLetterSize});
    game.prefabLettreReponse = answer.ref();

    // Pool letter: the rim in colorFondLettreChoix, a white face inside (the first inner image)
    // and a black letter. These are exactly the colours the game restores when a letter comes
    // back, so a returned tile looks like a fresh one.
    scene.inGameManager.colorFondLettreChoix = look::kPoolTile;
    Node& letter = AddButton(templates, {.name = "LetterTile",
                                         .rect = {0, 0, tile, tile},
                                         .color = look::kPoolTile,
                                         .corner_radius = look::kTileRadius});
    const float rim = 8;
    AddImage(letter, {.name = "Face",
                      .rect = {rim, rim, tile - 2 * rim, tile - 2 * rim - rim},
                      .color = look::kPoolFace,
                      .corner_radius = look::kTileRadius - rim});
    AddText(letter, {.name = "Label",
                     .rect = {0, 0, tile, tile - rim},
                     .color = look::kPoolLetter,
                     .size = look::kLetterSize,
                     .weight = Text::Weight::Bold});
    game.prefabLettreChoix = letter.ref();

    // Logo button. The game counts its images in hierarchy order: 0 the tile, 1 the frame,
    // 2 the logo picture, 3 the badge, 4 the found marker (enabled only for found logos).
    Node& button = AddButton(templates, {.name = "LogoTile",
                                         .rect = {0, 0, logo, logo},
                                         .color = look::kLogoTile,
                                         .corner_radius = look::kTileRadius + 2});
    // The frame and the badge stay as images (the game counts them) but draw nothing: the
    // picture brings its own white rounded face and the tick its own ring.
    AddImage(button, {.name = "Frame", .rect = {0, 0, logo, logo}, .color = look::kLogoFrame});
    const float side = 5, base = 10;
    const float picture = logo - base;
    AddImage(button, {.name = "Picture", .rect = {side, 0, logo - 2 * side, picture}});
    const float badge = 64;
    const Rect corner{logo - badge, logo - badge - base, badge, badge};
    AddImage(button, {.name = "Badge", .rect = corner, .color = look::kBadge, .corner_radius = badge / 2});
    AddImage(button, {.name = "Tick", .rect = corner, .sprite = sprite::kTick});
    game.prefabLogoButton = button.ref();
}

}   // namespace emblem
