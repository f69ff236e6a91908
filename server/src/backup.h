#pragma once
// A consistent copy of a live SQLite store, made while the server keeps writing: SQLite's online
// backup reads one snapshot of the database under a read transaction, so the copy holds every
// write committed before it began and none after.
#include <filesystem>
#include <string>

#include "engine/result.h"

namespace emblem::server {

/// The bytes of a SQLite database file copied from `store_file` (opened read-only).
engine::Result<std::string> backup_sqlite(const std::filesystem::path& store_file);

}   // namespace emblem::server
