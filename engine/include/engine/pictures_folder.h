#pragma once
// Where the player keeps pictures: the folder the window saves the game's screenshots into.
#include <filesystem>
#include <functional>
#include <string>

namespace engine {

/// Reads an environment variable; nullptr when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

/// The player's pictures folder: $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of
/// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), else ~/Pictures. A line
/// that names the home folder itself (the desktop's way of saying "none") counts as no line.
/// Empty when not even the home folder is known.
std::filesystem::path find_pictures_folder(const EnvironmentReader& environment);

/// A path as the player would read it: the home folder written as "~".
std::string path_for_people(const std::filesystem::path& path, const EnvironmentReader& environment);

}   // namespace engine
