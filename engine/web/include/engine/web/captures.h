#pragma once
// Screen captures in the web page: the game writes each one to a folder of its own, and the
// page hands it over to the player (the share sheet or a download) and forgets it.
#include <filesystem>
#include <functional>
#include <string>

namespace engine::web {

/// Hands each capture in `folder` (a `.png` file) to `offer` with its path and its file name,
/// then removes it; other files stay. A missing folder holds nothing.
void hand_over_captures(const std::filesystem::path& folder,
                        const std::function<void(const std::string& file, const std::string& name)>& offer);

}   // namespace engine::web
