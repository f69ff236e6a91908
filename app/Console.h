#pragma once
// The scene console: one command line in, its answer out (docs/console.md). Script mode runs
// the same commands against the live window, plus its own (see `extra`).
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "scene/Scene.h"

namespace emblem {

class ConsoleSession {
public:
    /// `run_frame` runs one frame of the game (virtual time in the console; in a window it
    /// also draws). Default: engine.run_frame(Engine::kVirtualFrame).
    ConsoleSession(engine::Engine& engine, Scene& scene, std::function<void()> run_frame = {});

    /// Runs one command line and returns its answer lines (a list answer ends with "end").
    std::vector<std::string> execute(std::string_view line);

    /// Adds a command of the caller's (script mode's `capture FILE.png`). The handler gets the
    /// rest of the line and returns the answer lines.
    void add_command(std::string name, std::function<std::vector<std::string>(std::string_view)> handler);

    /// Resolves a PATH ("Class.field", "Class.field[i]", "/NAME" ...) to a live UI object.
    engine::ui::Node* resolve(std::string_view path) const;

private:
    engine::Engine& engine_;
    std::function<void()> run_frame_;
    std::map<std::string, std::function<std::vector<std::string>(std::string_view)>, std::less<>> extra_;
};

}   // namespace emblem
