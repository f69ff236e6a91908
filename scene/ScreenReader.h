#pragma once
// What the page's screen-reader region says: the screen in front, the level and the puzzle's
// state, in the player's language ("Niveau 1, logo 3 sur 20, 5 lettres, 2 placées").
#include <string>
#include <vector>

#include "engine/ui.h"

namespace emblem {

class Scene;
class XmlReader;

/// One line about the screen or panel in front, from the language file's "aria..." texts.
std::string DescribeScreen(const Scene& scene);
/// The code of the language in use ("fr", "en", "es", "de", "it", "pt"; French for any other
/// id, as the texts do).
std::string LanguageCodeOf(const XmlReader& texts);
/// What the web page reads from the game: the language code, the text that goes with a shared
/// screenshot, and DescribeScreen, one per line.
std::string PageWords(const Scene& scene);

/// A control a player can tap on the screen in front, with the words that name it.
struct PageControl {
    engine::ui::NodeRef node;
    std::string label;
};
/// The controls a tap could reach now, in the order they are drawn: each one whose centre is on
/// the canvas and not covered (by a panel, another screen or a modal layer), named by its caption,
/// the label of its settings row or its own text; a control with no words is left out.
std::vector<PageControl> ControlsOnScreen(Scene& scene);

}   // namespace emblem
