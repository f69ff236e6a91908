// A logo grid: the header (level number, found count) and the container the game fills with
// one copy of the logo button per logo of the level.
#include "scene/SceneBuilder.h"

namespace emblem {

using namespace build;

// Builds the header and an empty scrolling grid for one category. The nodes that change with the
// level (number, count, grid) go to the category's state, and the words that change with the
// language go to lists in the reader. The texts "1" and "0 / 20" are fixed starting values, not
// taken from the catalogue as the totals on the level screen are.
void SceneBuilder::build_logo_grid(Node& layer, const Category& category) {
    const bool modes = category.modes;
    CategoryState& state = scene.gameManager.StateOf(category);
    XmlReader& texts = scene.xmlReader;

    // The same two steps as the back key: the overall progress is rewritten, then the level
    // screen comes back.
    Node& back = add_back_button(layer, "ButtonBack");
    bind(back, modes ? "GameManager.RefreshLogoDeblockModes" : "GameManager.RefreshLogoDeblockClass");
    // The classic handler has no suffix here, unlike RefreshLogoDeblockClass above. The names are
    // plain strings, so the compiler does not notice a misspelt one.
    bind(back, modes ? "MenuManager.QuitChoixLogoModes" : "MenuManager.QuitChoixLogo");

    const Layout row{.kind = Layout::Kind::Row, .spacing = 20};
    Node& heading = AddContainer(layer, {.name = "Heading", .rect = {0, 40, kCanvasWidth, 120}, .layout = row});
    Node& word = AddText(heading, {.name = "Level",
                                   .rect = {0, 0, 420, 120},
                                   .size = look::kTitleSize,
                                   .align = Text::Align::Right,
                                   .weight = Text::Weight::Bold});
    texts.textniveau.push_back(word.ref());
    Node& number = AddText(heading, {.name = "Number",
                                     .rect = {0, 0, 180, 120},
                                     .text = "1",
                                     .size = look::kTitleSize,
                                     .align = Text::Align::Left,
                                     .weight = Text::Weight::Bold});
    // Word and number are separate nodes, so a change of language can rewrite the word without
    // knowing the level, and a change of level leaves the word alone.
    state.gridLevel = number.ref();

    heading.anchor = engine::ui::Anchor::Top;
    Node& found = AddContainer(layer, {.name = "Found", .rect = {0, 160, kCanvasWidth, 60}, .layout = row});
    found.anchor = engine::ui::Anchor::Top;
    Node& count = AddText(found, {.name = "Count",
                                  .rect = {0, 0, 260, 60},
                                  .text = "0 / 20",
                                  .color = look::kTextMuted,
                                  .align = Text::Align::Right});
    state.gridCount = count.ref();
    Node& caption = AddText(found, {.name = "Caption",
                                    .rect = {0, 0, 520, 60},
                                    .color = look::kTextMuted,
                                    .size = look::kSmallSize,
                                    .align = Text::Align::Left});
    texts.textcount.push_back(caption.ref());

    const float top = look::kTopBarHeight + 20;
    // The area matches the list of the level screen: from 20 below the top bar downwards, clipped
    // so that scrolled tiles stay out of the header. The cells are square, with one size used for
    // width and height.
    Node& grid = AddContainer(layer, {.name = "Logos",
                                      .rect = {0, top, kCanvasWidth, kCanvasHeight - top},
                                      .layout = {.kind = Layout::Kind::Grid,
                                                 .spacing = look::kLogoTileSpacing,
                                                 .columns = look::kLogoGridColumns,
                                                 .cell_width = look::kLogoTileSize,
                                                 .cell_height = look::kLogoTileSize,
                                                 .padding = 20,
                                                 .scrolls = true},
                                      .clip_children = true});
    grid.anchor = engine::ui::Anchor::Stretch;
    keep_above_banner(grid);
    state.grid = grid.ref();
}

}   // namespace emblem
