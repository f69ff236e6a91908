#include "app/Paths.h"

#include <cstdlib>
#include <system_error>

namespace emblem {
namespace {

std::filesystem::path ProgramFolder(const char* argv0) {
    std::error_code error;
    // The kernel knows where the program really is, whatever the current folder or the links.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) self = std::filesystem::absolute(argv0 ? argv0 : ".", error);
    return self.parent_path();
}

bool HoldsData(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(folder / "languages.xml", error);
}

}   // namespace

std::optional<std::filesystem::path> FindDataFolder(const char* argv0) {
    if (const char* chosen = std::getenv("EMBLEM_DATA_DIR"); chosen && *chosen) {
        if (HoldsData(chosen)) return std::filesystem::path(chosen);
        return std::nullopt;
    }
    const std::filesystem::path program = ProgramFolder(argv0);
    for (const auto& candidate : {program / "share" / "emblem", program.parent_path() / "share" / "emblem"}) {
        if (HoldsData(candidate)) return candidate;
    }
    return std::nullopt;
}

}   // namespace emblem
