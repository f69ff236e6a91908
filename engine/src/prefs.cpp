#include <cstdlib>

#include "engine/prefs.h"

namespace engine {

std::int32_t MemoryPrefs::get_int(std::string_view key) const {
    auto found = values_.find(key);
    return found == values_.end() ? 0 : found->second;
}

void MemoryPrefs::set_int(std::string_view key, std::int32_t value) {
    auto found = values_.find(key);
    if (found == values_.end()) values_.emplace(std::string(key), value);
    else found->second = value;
}

std::filesystem::path default_data_folder() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home && *data_home) return std::filesystem::path(data_home) / "emblem";
    const char* home = std::getenv("HOME");
    // NOTE: without HOME (some service accounts) the folder is relative to the working
    // folder rather than the file system root.
    std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::path();
    return base / ".local" / "share" / "emblem";
}

}   // namespace engine
