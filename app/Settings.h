#pragma once
// The settings of the online services: `--config FILE`, else the user's online.json, else the
// defaults that point every service at a server on this machine (docs/online.md).
#include <filesystem>

#include "engine/result.h"
#include "engine/settings.h"

namespace emblem {

/// The user's own settings file: $XDG_CONFIG_HOME/emblem/online.json, else
/// ~/.config/emblem/online.json.
std::filesystem::path DefaultSettingsFile();

/// Reads the settings: `file` when it is not empty, else the default file when it exists,
/// else the defaults. A file that cannot be read, is not JSON, or has a member of the wrong
/// type or form is an error in one line that names the file and the member.
engine::Result<engine::ServiceSettings> TryReadSettings(const std::filesystem::path& file);

/// Parses the text of a settings file (`origin` names it in errors).
engine::Result<engine::ServiceSettings> TryParseSettings(std::string_view text, const std::string& origin);

}   // namespace emblem
