#pragma once
// The programs' command lines, read one way: "--name value" and "--name=value", --help and
// --version on every program, an unknown option named as unknown, errors on standard error and
// exit status 2 for a bad command line.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace engine::command_line {

/// Exit status of a command line that could not be read.
constexpr int kUsageError = 2;

/// A parser for `program`, with --help (-h) and --version ("PROGRAM VERSION").
void Prepare(CLI::App& app, const std::string& program, const std::string& version);

/// Reads `arguments` (without the program's name). nullopt: go on and run. Otherwise the
/// program is done and returns the status: 0 after --help or --version (printed on `out`), 2
/// after a bad command line (the reason and a hint printed on `err`).
std::optional<int> Parse(CLI::App& app, const std::vector<std::string>& arguments, std::ostream& out,
                         std::ostream& err);
std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/// The reason for a bad command line, as one line for the user.
std::string Reason(const CLI::App& app, const CLI::ParseError& error);

}   // namespace engine::command_line
