/*
 * Finds the user's pictures folder from environment variables and the desktop's user-dirs.dirs
 * file, and shortens paths for display. The environment comes in through a reader function, so the
 * lookups depend on what the caller supplies. The search goes from the most direct setting to the
 * default, and nothing here creates the folder or checks that it exists.
 */
#include "engine/pictures_folder.h"

#include <fstream>
#include <string_view>

namespace engine {

namespace {

// A missing reader, an unset variable and an empty one all give "", so callers test for emptiness
// alone.
std::string Env(const EnvironmentReader& environment, const char* name) {
    const char* value = environment ? environment(name) : nullptr;
    return value ? std::string(value) : std::string();
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: `XDG_PICTURES_DIR="$HOME/Images"`;
// only "$HOME/..." and absolute paths are allowed there.
std::filesystem::path FromUserDirs(const std::filesystem::path& file, const std::filesystem::path& home) {
    std::ifstream in(file);
    std::string line;
    std::filesystem::path found;
    while (std::getline(in, line)) {
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
        const std::size_t start = line.find_first_not_of(" \t");
        // The key must come first after blanks, so lines starting with # are passed over.
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(start + kKey.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            // "$HOMEWORK/a" is not a path under $HOME. The slashes are stripped next because
            // joining home with an absolute path would discard home.
            if (!rest.empty() && rest.front() != '/') continue;
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            if (home.empty()) continue;
            // A later valid line replaces an earlier one, and a plain "$HOME" resets the result to
            // none.
            found = rest.empty() ? std::filesystem::path() : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    return found;
}

}   // namespace

std::filesystem::path find_pictures_folder(const EnvironmentReader& environment) {
    const std::filesystem::path home = Env(environment, "HOME");
    if (const std::string direct = Env(environment, "XDG_PICTURES_DIR"); !direct.empty() && direct.front() == '/')
        return direct;
    const std::string config = Env(environment, "XDG_CONFIG_HOME");
    std::filesystem::path dirs;
    if (!config.empty() && config.front() == '/') dirs = std::filesystem::path(config) / "user-dirs.dirs";
    else if (!home.empty()) dirs = home / ".config" / "user-dirs.dirs";
    if (!dirs.empty()) {
        std::filesystem::path named = FromUserDirs(dirs, home);
        // An entry naming the home folder itself is not used, and the default below applies.
        if (!named.empty() && named.lexically_normal() != home.lexically_normal()) return named;
    }
    return home.empty() ? std::filesystem::path() : home / "Pictures";
}

std::string path_for_people(const std::filesystem::path& path, const EnvironmentReader& environment) {
    const std::string home = Env(environment, "HOME");
    const std::string text = path.string();
    // The match must end at a slash or at the end: with HOME=/home/user, "/home/user/a" becomes
    // "~/a" but "/home/user2/a" stays whole. A HOME of "/" or "" shortens nothing.
    if (home.size() > 1 && text.rfind(home, 0) == 0 && (text.size() == home.size() || text[home.size()] == '/'))
        return "~" + text.substr(home.size());
    return text;
}

}   // namespace engine
