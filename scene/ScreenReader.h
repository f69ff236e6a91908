#pragma once
// What the page's screen-reader region says: the screen in front, the level and the puzzle's
// state, in the player's language ("Niveau 1, logo 3 sur 20, 5 lettres, 2 placées").
#include <string>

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

}   // namespace emblem
