#pragma once
// The scene console: one command line in, its answer out (docs/console.md). Each command is a
// row of one table (commands()): the dispatcher, `help` and the docs' command table are made
// from it. Script mode and the web page add commands of their own (see add_command).
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "scene/Scene.h"

namespace emblem {

class ConsoleSession {
public:
    using Answer = std::vector<std::string>;

    /// One command: a row of the console's table.
    struct Command {
        std::string_view name;
        std::string_view arguments;   // as the docs show them, e.g. "PATH [N]"; empty when none
        std::string_view does;        // Markdown, as in the docs' table
        std::string_view prints;      // Markdown, as in the docs' table
        Answer (*run)(ConsoleSession& console, std::string_view arguments);
    };

    /// `run_frame` runs one frame of the game (virtual time in the console; in a window it
    /// also draws). Default: engine.run_frame(Engine::kVirtualFrame).
    ConsoleSession(engine::Engine& engine, Scene& scene, std::function<void()> run_frame = {});

    /// Runs one command line and returns its answer lines (a list answer ends with "end"), each
    /// made printable (engine::printable_line).
    Answer execute(std::string_view line);

    /// Adds a command of the caller's (script mode's `capture FILE.png`). The handler gets the
    /// rest of the line and returns the answer lines.
    void add_command(std::string name, std::function<Answer(std::string_view)> handler);

    /// Resolves a PATH ("Class.field", "Class.field[i]", "/NAME" ...) to a live UI object.
    engine::ui::Node* resolve(std::string_view path) const;

    /// The console's own commands, in the order of the docs' table.
    static std::span<const Command> commands();
    /// The docs' command table (Markdown): a header, then one row per command.
    static std::string command_table();

private:
    Answer run(std::string_view line);
    Answer help() const;

    engine::Engine& engine_;
    std::function<void()> run_frame_;
    std::map<std::string, std::function<Answer(std::string_view)>, std::less<>> extra_;
};

}   // namespace emblem
