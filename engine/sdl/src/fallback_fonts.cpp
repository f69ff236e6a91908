/*
 * Looks for DejaVu Sans on the machine. Folders are tried in order and the search ends at the
 * first that holds the regular face, so the result has one entry or none.
 */
#include <cstdlib>
#include <system_error>

#include "engine/sdl/renderer.h"

namespace engine::sdl {

std::vector<FontFiles> system_fallback_fonts() {
    // Where distributions put DejaVu Sans (Debian's fonts-dejavu-core, Fedora, Arch), then the
    // player's own font folders.
    std::vector<std::filesystem::path> folders = {"/usr/share/fonts/truetype/dejavu",
                                                  "/usr/share/fonts/dejavu-sans-fonts", "/usr/share/fonts/TTF",
                                                  "/usr/share/fonts/dejavu", "/usr/local/share/fonts"};
    // An empty variable counts as unset; it would otherwise give a path relative to the working
    // directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        folders.push_back(std::filesystem::path(data) / "fonts");
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back(std::filesystem::path(home) / ".local/share/fonts");
        folders.push_back(std::filesystem::path(home) / ".fonts");
    }
    std::vector<FontFiles> found;
    std::error_code ignored;
    for (const auto& folder : folders) {
        const auto regular = folder / "DejaVuSans.ttf";
        if (!std::filesystem::is_regular_file(regular, ignored)) continue;
        const auto bold = folder / "DejaVuSans-Bold.ttf";
        // Without a bold file the path stays empty, and Fonts then uses the regular file for bold
        // too.
        found.push_back({regular, std::filesystem::is_regular_file(bold, ignored) ? bold : std::filesystem::path()});
        break;
    }
    return found;
}

}   // namespace engine::sdl
