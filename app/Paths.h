#pragma once
// Where the game's own data lives (languages, slides, sprites, fonts, sounds, the default
// catalogue). Nothing of the build machine is compiled in: the data folder is found next to
// the program, so a build folder and an installed game both work, and can be moved.
#include <filesystem>
#include <optional>

namespace emblem {

/// The game's data folder, in this order: the EMBLEM_DATA_DIR environment variable; then
/// "share/emblem" beside the program (a build folder); then "../share/emblem" from the
/// program's folder (an installed game, e.g. /usr/local/bin/emblem and
/// /usr/local/share/emblem). nullopt when none holds the language file.
std::optional<std::filesystem::path> FindDataFolder(const char* argv0);

}   // namespace emblem
