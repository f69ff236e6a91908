/*
 * Keeps the window's size and full-screen flag in one small JSON file between runs. The caller
 * works out the path once from the environment and hands it to both the loader and the saver. An
 * empty path means there is nowhere to keep anything: loading then finds no state, and saving
 * returns an error. Loading tells three outcomes apart, a state, none kept yet and a bad file, so
 * a caller can report just the last and carry on.
 */
#include "app/WindowState.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

namespace emblem {
namespace {

// Sizes a window can sensibly reopen at, in points.
constexpr int kSmallest = 120, kLargest = 16384;

}   // namespace

std::filesystem::path WindowStateFile() {
    // A variable that is set but empty counts as unset, so the search moves on to HOME.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "emblem" / "window.json";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state" / "emblem" / "window.json";
    return {};
}

engine::Result<std::optional<WindowState>> LoadWindowState(const std::filesystem::path& file) {
    std::error_code error;
    // With an error code, exists() does not throw: a path that cannot be looked up counts as no
    // state yet.
    if (file.empty() || !std::filesystem::exists(file, error)) return std::optional<WindowState>();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return engine::Error{file.string() + ": cannot be read"};
    // The last argument turns exceptions off, so malformed or empty text comes back as a discarded
    // value and ends as an error below.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return engine::Error{file.string() + ": not a JSON object"};
    WindowState state;
    // Both sizes are required. The range is tested as long long before narrowing to int: 119 is
    // refused, 120 passes, and 540.0 is refused because JSON reads it as a float.
    for (auto [name, into] : {std::pair{"width", &state.width}, std::pair{"height", &state.height}}) {
        const auto found = json.find(name);
        if (found == json.end() || !found->is_number_integer() || found->get<long long>() < kSmallest ||
            found->get<long long>() > kLargest)
            return engine::Error{file.string() + ": \"" + name + "\" must be a whole number from " +
                                 std::to_string(kSmallest) + " to " + std::to_string(kLargest)};
        *into = found->get<int>();
    }
    // This key may be missing, which leaves the flag false.
    if (const auto found = json.find("fullscreen"); found != json.end()) {
        if (!found->is_boolean()) return engine::Error{file.string() + ": \"fullscreen\" must be true or false"};
        state.fullscreen = found->get<bool>();
    }
    return std::optional<WindowState>(state);
}

engine::Status SaveWindowState(const std::filesystem::path& file, const WindowState& state) {
    if (file.empty()) return engine::Error{"no folder for the window's state (set XDG_STATE_HOME or HOME)"};
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return engine::Error{"cannot make " + file.parent_path().string() + ": " + error.message()};
    const nlohmann::json json = {{"width", state.width}, {"height", state.height}, {"fullscreen", state.fullscreen}};
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        // The inner block closes the stream before the rename; the flush brings write errors out
        // in time for the test.
        std::ofstream out(temporary, std::ios::trunc);
        out << json.dump() << "\n";
        out.flush();
        if (!out) return engine::Error{"cannot write " + temporary.string()};
    }
    std::filesystem::rename(temporary, file, error);
    if (error) return engine::Error{"cannot write " + file.string() + ": " + error.message()};
    return {};
}

}   // namespace emblem
