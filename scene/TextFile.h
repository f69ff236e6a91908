#pragma once
// Reading a whole text file for the scene's loaders.
#include <filesystem>
#include <string>

#include "engine/result.h"

namespace emblem {

/// The file's whole content; the error says why it could not be read (without the path).
engine::Result<std::string> TryReadTextFile(const std::filesystem::path& file);

}   // namespace emblem
