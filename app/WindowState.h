#pragma once
// The window's size and full-screen state, kept between launches in
// $XDG_STATE_HOME/emblem/window.json (default ~/.local/state/emblem/window.json).
#include <filesystem>
#include <optional>
#include <string>

#include "engine/result.h"

namespace emblem {

struct WindowState {
    int width = 540, height = 960;   // the size of the window when it is not full screen
    bool fullscreen = false;
};

/// Where the state is kept; empty when neither XDG_STATE_HOME nor HOME is set.
std::filesystem::path WindowStateFile();
/// The kept state; nullopt when there is none yet. A file that does not read is an error naming
/// the file and what is wrong with it (the window then opens at its default size).
engine::Result<std::optional<WindowState>> LoadWindowState(const std::filesystem::path& file);
/// Writes the state whole (under another name first, then renamed).
engine::Status SaveWindowState(const std::filesystem::path& file, const WindowState& state);

}   // namespace emblem
