#pragma once
// Test-side reading of a language file, independent of XmlReader: every child element of
// every "language" element, duplicates kept, so tests can say what the game should show.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emblem::testing {

using LanguageEntries = std::vector<std::pair<std::string, std::string>>;   // (element name, inner text)

/// The game's own language file.
std::filesystem::path GameLanguageFile();
std::string ReadWholeFile(const std::filesystem::path& file);
/// The entries of each "language" element, in document order; fails the test on a parse error.
std::vector<LanguageEntries> ReadLanguageEntries(const std::string& text);
/// The text of `key` in `entries`, "" when absent.
std::string KeyText(const LanguageEntries& entries, const std::string& key);

/// The line of a "LINE:COLUMN: what" message (both from 1), or nullopt when it does not start so.
std::optional<int> LineOfPlace(std::string_view message);

/// Every key of a language, in the order the reader tests them.
inline const std::vector<std::string> kLanguageKeys = {"langues",    "parametre", "langueActu", "musique", "sons",
                                                       "autresJeux", "jouer",     "modes",      "niveau",  "joueurs",
                                                       "count",      "trouvez",   "countNiv",   "series",  "drapeaux",
                                                       "jeuxMob",    "films",     "jeux",       "credits", "regleConf"};

}   // namespace emblem::testing
