// A puzzle screen: the top bar, the logo picture between its arrows, three rows of answer
// slots, the letter pool, and the found panel that replaces slots and pool once solved.
#include "scene/SceneBuilder.h"
#include "scene/SpriteNames.h"

namespace emblem {

using namespace build;

// Builds the screen of one category, classic or special modes. The flag chooses the handler names
// and which of the paired fields in inGame, layers and cues receive the refs, so a new paired
// field needs both branches. Refs that exist once per category go to the state found by StateOf. A
// second call for the same category would overwrite these refs.
void SceneBuilder::build_puzzle(Node& layer, const Category& category) {
    const bool modes = category.modes;
    GameManager& game = scene.gameManager;
    CategoryState& state = game.StateOf(category);
    InGameManager& inGame = scene.inGameManager;
    const float icon = look::kIconButtonSize;
    // Centres a control of icon height in the top bar; the smaller screenshot button works out its
    // own top the same way.
    const float bar_top = (look::kTopBarHeight - icon) / 2;

    // Leaving by this control does what the back key does: the level screen is refreshed
    // first, so a level opened by this find already shows open.
    Node& back = add_back_button(layer, "ButtonBack");
    bind(back, modes ? "GameManager.RefreshUIChoixNivModes" : "GameManager.RefreshUIChoixNivClass");
    bind(back, "InGameManager.QuitGame");

    Node& ad = AddButton(layer, {.name = "ButtonAd",
                                 .rect = {kCanvasWidth - look::kMargin - icon, bar_top, icon, icon},
                                 .color = look::kReward,
                                 .corner_radius = icon / 2,
                                 .icon = sprite::kVideo});
    ad.anchor = engine::ui::Anchor::Top;
    state.adButton = ad.ref();
    add_caption(ad, "legendePub");
    bind(ad, "AdsManager.ShowRewardedAd");

    // game.buttonScreenshot is a single field, so the button is built for the classic screen
    // alone. Its right edge lies 30 units left of the ad button.
    if (!modes) {
        // One screenshot control for the game, small and out of the way.
        const float small = 100;
        Node& shot = AddButton(layer, {.name = "ButtonScreenshot",
                                       .rect = {kCanvasWidth - look::kMargin - icon - 30 - small,
                                                (look::kTopBarHeight - small) / 2, small, small},
                                       .color = look::kNeutral,
                                       .corner_radius = small / 2,
                                       .icon = sprite::kScreenshot});
        shot.anchor = engine::ui::Anchor::Top;
        game.buttonScreenshot = shot.ref();
        add_caption(shot, "legendeCapture");
        bind(shot, "GameManager.screenShot");
    }

    const float picture_top = look::kTopBarHeight + 20;
    // The picture is built without a sprite; state.picture is the handle through which one can be
    // set for the current logo.
    Node& picture = AddImage(
        layer, {.name = "Logo",
                .rect = CentredX(kCanvasWidth, picture_top, look::kPuzzlePictureSize, look::kPuzzlePictureSize),
                .corner_radius = look::kTileRadius});
    state.picture = picture.ref();

    // Puts the middle of the arrows level with the middle of the picture, so they follow when the
    // picture size changes.
    const float arrow_top = picture_top + (look::kPuzzlePictureSize - icon) / 2;
    Node& left = AddButton(layer, {.name = "ButtonLeft",
                                   .rect = {look::kMargin, arrow_top, icon, icon},
                                   .corner_radius = icon / 2,
                                   .icon = sprite::kArrowLeft});
    Node& right = AddButton(layer, {.name = "ButtonRight",
                                    .rect = {kCanvasWidth - look::kMargin - icon, arrow_top, icon, icon},
                                    .corner_radius = icon / 2,
                                    .icon = sprite::kArrowRight});
    state.left = left.ref();
    state.right = right.ref();
    add_caption(left, "legendePrecedent");
    add_caption(right, "legendeSuivant");
    // Each category has its own pair of step handlers. A wrong pairing would still build and would
    // show up only when an arrow is pressed.
    bind(left, modes ? "GameManager.LeftModes" : "GameManager.Left");
    bind(right, modes ? "GameManager.RightModes" : "GameManager.Right");

    // Slots and pool: the game copies the templates in; the containers place them in order.
    // The three rows share one group, which a wrong answer shakes.
    const float rows_top = picture_top + look::kPuzzlePictureSize + 50;
    // One slot plus the gap under it, the distance from the top of one row to the top of the next.
    const float row_step = look::kSlotSize + look::kSlotSpacing;
    // The height counts three full steps, including the gap below the last row. The rows are
    // children of this node, so their positions start at 0 and moving the node carries all three.
    Node& answer = AddNode(layer, {.name = "Answer", .rect = {0, rows_top, kCanvasWidth, 3 * row_step}});
    (modes ? layers.answer_modes : layers.answer_classic) = answer.ref();
    // The names count from 1 and the array from 0: with i = 2 the row is "SlotsRow3", lies two
    // steps down and is stored in rows[2].
    for (int i = 0; i < 3; ++i) {
        Node& row = AddContainer(answer, {.name = "SlotsRow" + std::to_string(i + 1),
                                          .rect = {0, static_cast<float>(i) * row_step, kCanvasWidth, look::kSlotSize},
                                          .layout = {.kind = Layout::Kind::Row, .spacing = look::kSlotSpacing}});
        state.rows[static_cast<std::size_t>(i)] = row.ref();
    }
    // The distance from the last slot to the first pool tile is the slot spacing, already inside
    // the third step, plus 30.
    const float pool_top = rows_top + 3 * row_step + 30;
    // The height has room for three lines of tiles with two gaps between them. The largest pool
    // PoolSizeFor asks for is 21 letters, so kPoolColumns has to be at least 7 for that pool to
    // fit.
    Node& pool =
        AddContainer(layer, {.name = "Pool",
                             .rect = {0, pool_top, kCanvasWidth, 3 * look::kPoolTileSize + 2 * look::kPoolTileSpacing},
                             .layout = {.kind = Layout::Kind::Grid,
                                        .spacing = look::kPoolTileSpacing,
                                        .columns = look::kPoolColumns,
                                        .cell_width = look::kPoolTileSize,
                                        .cell_height = look::kPoolTileSize}});
    state.pool = pool.ref();

    // The found panel covers the place of slots and pool: the name, then "N players".
    Node& found = AddNode(
        layer, {.name = "Found", .rect = {0, rows_top, kCanvasWidth, kCanvasHeight - rows_top}, .active = false});
    (modes ? inGame.objectWinModes : inGame.objectWin) = found.ref();
    // The panel starts at rows_top, the same line as the slots, and is built inactive, so the two
    // are not shown together at the start. The name wraps inside its 160 units of height, and the
    // count line begins at 260.
    Node& name = AddText(found, {.name = "Name",
                                 .rect = {look::kMargin, 60, kCanvasWidth - 2 * look::kMargin, 160},
                                 .size = look::kFoundNameSize,
                                 .weight = Text::Weight::Bold,
                                 .wrap = true});
    state.answerText = name.ref();

    // The row sets the count, a gap of 16 and the word side by side. The count is aligned right
    // and the word left, so they meet at the gap whether the number has one digit or five.
    Node& by = AddContainer(
        found,
        {.name = "FoundBy", .rect = {0, 260, kCanvasWidth, 90}, .layout = {.kind = Layout::Kind::Row, .spacing = 16}});
    Node& players = AddText(by, {.name = "Count",
                                 .rect = {0, 0, 220, 90},
                                 .size = look::kButtonTextSize,
                                 .align = Text::Align::Right,
                                 .weight = Text::Weight::Bold});
    (modes ? inGame.textInfoModes : inGame.textInfo) = players.ref();
    // The count as it rises to its value after a find, drawn over the count itself.
    Node& rise = AddText(players, {.name = "Rising",
                                   .rect = {0, 0, 220, 90},
                                   .size = look::kButtonTextSize,
                                   .align = Text::Align::Right,
                                   .weight = Text::Weight::Bold,
                                   .active = false});
    // Registered in a list because both categories build such a word. It is kept apart from the
    // number, so either can be written without touching the other.
    Node& word = AddText(by, {.name = "Players", .rect = {0, 0, 600, 90}, .align = Text::Align::Left});
    scene.xmlReader.textjoueurs.push_back(word.ref());

    Node& loading = AddImage(found, {.name = "Loading",
                                     .rect = CentredX(kCanvasWidth, 380, 110, 110),
                                     .sprite = sprite::kSpinner,
                                     .active = false});
    (modes ? inGame.objetLoadModes : inGame.objetLoad) = loading.ref();

    // The burst of a find, over everything else of the screen.
    Node& burst = AddNode(layer, {.name = "Burst", .rect = {0, 0, kCanvasWidth, kCanvasHeight}});
    // Index 0 is classic and 1 is modes. The entry is assigned whole, after all its nodes exist.
    // The rising count is a child of the count, not of the row, so the row does not place it as a
    // third item; it has the same box, size and alignment, which puts the digits over each other.
    // pictureRect takes the place the picture was laid out at, so any change to that rect belongs
    // above this line.
    scene.cues.puzzles[modes ? 1 : 0] = {.picture = picture.ref(),
                                         .name = name.ref(),
                                         .count = players.ref(),
                                         .countRise = rise.ref(),
                                         .burst = burst.ref(),
                                         .pictureRect = picture.rect};
}

// The banner is added to the root and not to a puzzle layer, so one banner serves both categories.
// It is built hidden, and cues holds the ref needed to show it.
void SceneBuilder::build_banner(Node& root) {
    Node& banner = AddImage(root, {.name = "Banner",
                                   .rect = {look::kMargin, 40, kCanvasWidth - 2 * look::kMargin, 170},
                                   .color = look::kAccent,
                                   .corner_radius = look::kCardRadius,
                                   .active = false});
    // The box is placed inside the banner, hence x starts at the padding. Its width is the
    // banner's width less one padding on either side.
    AddText(banner, {.name = "Text",
                     .rect = {look::kCardPadding, 0, kCanvasWidth - 2 * look::kMargin - 2 * look::kCardPadding, 170},
                     .color = look::kTextOnAccent,
                     .size = look::kButtonTextSize,
                     .weight = Text::Weight::Bold,
                     .wrap = true});
    scene.cues.banner = banner.ref();
}

}   // namespace emblem
