/*
 * Offers the .png files found directly in a folder to a callback one by one, and deletes each file
 * as soon as the callback has returned.
 */
#include "engine/web/captures.h"

#include <system_error>

namespace engine::web {

void hand_over_captures(const std::filesystem::path& folder,
                        const std::function<void(const std::string& file, const std::string& name)>& offer) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".png") continue;
        offer(entry.path().string(), entry.path().filename().string());
        std::filesystem::remove(entry.path(), error);
    }
}

}   // namespace engine::web
