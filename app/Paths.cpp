/*
 * Finds the folder with the game's data by probing an ordered list of places. ThisProgramPlaces
 * gathers the places, DataFolderCandidates turns them into paths, and FindDataFolder returns the
 * first one that passes HoldsData.
 */
#include "app/Paths.h"

#include <cstdlib>
#include <system_error>

namespace emblem {
namespace {

std::filesystem::path ProgramFolder(const char* argv0) {
    std::error_code error;
    // The kernel knows where the program really is, whatever the current folder or the links.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Where that link cannot be read, the path the program was started with is made absolute
    // against the current folder instead.
    if (error || self.empty()) self = std::filesystem::absolute(argv0 ? argv0 : ".", error);
    return self.parent_path();
}

bool HoldsData(const std::filesystem::path& folder) {
    std::error_code error;
    // With an error code given, an absent or unreadable path counts as false rather than throwing,
    // so the search moves on to the next candidate.
    return std::filesystem::is_regular_file(folder / "languages.xml", error);
}

}   // namespace

std::vector<std::filesystem::path> DataFolderCandidates(const DataFolderPlaces& places) {
    std::vector<std::filesystem::path> candidates{places.program_folder / "share" / "emblem",
                                                  places.program_folder.parent_path() / "share" / "emblem"};
    if (!places.installed.empty()) candidates.push_back(places.installed);
    if (!places.chosen.empty()) candidates.push_back(places.chosen);
    return candidates;
}

std::optional<std::filesystem::path> FindDataFolder(const DataFolderPlaces& places) {
    for (const auto& candidate : DataFolderCandidates(places))
        if (HoldsData(candidate)) return candidate;
    return std::nullopt;
}

DataFolderPlaces ThisProgramPlaces(const char* argv0) {
    DataFolderPlaces places;
    places.program_folder = ProgramFolder(argv0);
#ifdef EMBLEM_INSTALLED_DATA_DIR
    places.installed = EMBLEM_INSTALLED_DATA_DIR;
#endif
    // A variable set to an empty text counts as unset.
    if (const char* chosen = std::getenv("EMBLEM_DATA_DIR"); chosen && *chosen) places.chosen = chosen;
    return places;
}

}   // namespace emblem
