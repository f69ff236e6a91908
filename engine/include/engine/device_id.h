#pragma once
// The device's identifier: 32 lower-case hexadecimal characters drawn from a secure random
// source on first run and kept in a small file beside the saved preferences, so one store is
// one device (a copied store is the same device; a new store is a new one).
#include <filesystem>
#include <string>

#include "engine/result.h"

namespace engine {

/// The file that holds the identifier of the store at `store`: "<store>.device".
std::filesystem::path device_id_file(const std::filesystem::path& store);

/// Reads the identifier kept beside `store`, making and saving a new one when there is none
/// or the file does not hold a well-formed one. Fails only when no identifier can be made or
/// saved; the message names the file.
Result<std::string> try_load_device_id(const std::filesystem::path& store);

}   // namespace engine
