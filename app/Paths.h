#pragma once
// Where the game's own data lives (languages, slides, sprites, fonts, sounds, the default
// catalogue). A build folder and a relocated install keep the data beside the program; an
// install that splits programs from data (e.g. /usr/games and /usr/share/games/emblem) is found
// through the one folder compiled in from the install prefix.
#include <filesystem>
#include <optional>
#include <vector>

namespace emblem {

/// The places the data folder may be, in the order they are tried.
struct DataFolderPlaces {
    std::filesystem::path program_folder;   // the folder holding the program
    std::filesystem::path installed;        // the install's data folder; empty: none
    std::filesystem::path chosen;           // EMBLEM_DATA_DIR; empty: unset
};

/// The candidates in order: "share/emblem" beside the program (a build folder), then
/// "../share/emblem" from the program's folder (a relocatable install such as /opt/emblem/bin),
/// then the installed data folder, then EMBLEM_DATA_DIR.
std::vector<std::filesystem::path> DataFolderCandidates(const DataFolderPlaces& places);
/// The first candidate that holds the language file, or nullopt.
std::optional<std::filesystem::path> FindDataFolder(const DataFolderPlaces& places);
/// The places of this program: its real folder, the compiled-in data folder, the environment.
DataFolderPlaces ThisProgramPlaces(const char* argv0);

}   // namespace emblem
