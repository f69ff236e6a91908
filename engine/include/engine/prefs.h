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
#include <vector>

#include "engine/result.h"

namespace engine {

class Prefs {
public:
    virtual ~Prefs() = default;
    /// The integer saved under `key`, 0 when absent.
    virtual std::int32_t get_int(std::string_view key) const = 0;
    /// Saves `value` under `key` (committed at the end of the frame).
    virtual void set_int(std::string_view key, std::int32_t value) = 0;
    /// Writes what changed since the last commit to durable storage. Never waits: a commit that
    /// cannot get through keeps the changes for the next one.
    virtual Status commit() = 0;
    /// The last commit before the game closes: may wait a bounded time for a lock or for space.
    virtual Status commit_before_exit() { return commit(); }
    /// What the store noticed that the player should hear about once, though nothing failed
    /// (e.g. its file was deleted and the progress written to a new one), since the last call.
    virtual std::vector<std::string> take_notices() { return {}; }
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

/// Opens (or creates) the SQLite store at `path` and holds it for as long as it is open: one
/// store is one game, so a store another game (or program) holds is an error. So is a file that
/// is not a store of ours, is corrupt, or was saved by a newer game; it is never replaced. A
/// store that can be read but not written (a full disk) opens: its commits fail until they can
/// get through. A store deleted while open is written anew, whole, at the next commit.
Result<std::unique_ptr<Prefs>> try_open_sqlite_prefs(const std::filesystem::path& path);

/// The folder of the game's own data (saved preferences, screenshots): $XDG_DATA_HOME/emblem,
/// else ~/.local/share/emblem. Not created.
std::filesystem::path default_data_folder();

}   // namespace engine
