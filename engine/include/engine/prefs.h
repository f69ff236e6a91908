#pragma once
// The saved preferences: 32-bit integers under text keys. A key never written reads 0.
// Writes are kept in memory and committed by the engine at the end of each frame and on exit,
// so the game never flushes and a crash loses at most one frame.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

class Prefs {
public:
    virtual ~Prefs() = default;
    /// The integer saved under `key`, 0 when absent.
    virtual std::int32_t get_int(std::string_view key) const = 0;
    /// Saves `value` under `key` (committed at the end of the frame).
    virtual void set_int(std::string_view key, std::int32_t value) = 0;
    /// Writes what changed since the last commit to durable storage.
    virtual Status commit() = 0;
};

/// Preferences kept in memory only (tests, benchmarks).
class MemoryPrefs final : public Prefs {
public:
    std::int32_t get_int(std::string_view key) const override;
    void set_int(std::string_view key, std::int32_t value) override;
    Status commit() override { return {}; }

private:
    std::map<std::string, std::int32_t, std::less<>> values_;
};

/// Opens (or creates) the SQLite store at `path`. A file that is not a store of ours, or is
/// corrupt, is an error naming the file; it is never replaced.
Result<std::unique_ptr<Prefs>> try_open_sqlite_prefs(const std::filesystem::path& path);

/// The folder of the game's own data (saved preferences, screenshots): $XDG_DATA_HOME/emblem,
/// else ~/.local/share/emblem. Not created.
std::filesystem::path default_data_folder();

} // namespace engine
