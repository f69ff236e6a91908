#include "engine/command_line.h"

#include <algorithm>
#include <ostream>

namespace engine::command_line {
namespace {

// The deepest subcommand that was chosen: its help is the one the user asked for.
const CLI::App& Chosen(const CLI::App& app) {
    const CLI::App* at = &app;
    for (;;) {
        const auto chosen = at->get_subcommands();
        if (chosen.empty()) return *at;
        at = chosen.front();
    }
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

}   // namespace

void Prepare(CLI::App& app, const std::string& program, const std::string& version) {
    app.name(program);
    app.set_version_flag("--version", program + " " + version, "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    // An option given twice takes its last value, so a wrapper's defaults can be overridden.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::string Reason(const CLI::App& app, const CLI::ParseError& error) {
    // An unknown option explains the rest (a missing command, a missing value): named first.
    {
        std::vector<std::string> left = app.remaining(true);
        std::vector<std::string> options, words;
        for (const auto& item : left) (item.starts_with("-") && item.size() > 1 ? options : words).push_back(item);
        if (!options.empty()) return (options.size() > 1 ? "unknown options " : "unknown option ") + Joined(options);
        // Where a command was expected, a word is a command this program does not have.
        const CLI::App& chosen = Chosen(app);
        const bool takes_commands =
            !chosen.get_subcommands([](const CLI::App*) { return true; }).empty() && chosen.get_subcommands().empty();
        if (!words.empty() && takes_commands) return "unknown command " + words.front();
        if (!words.empty() && dynamic_cast<const CLI::ExtrasError*>(&error))
            return "unexpected argument " + Joined(words);
    }
    std::string reason = error.what();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

std::optional<int> Parse(CLI::App& app, const std::vector<std::string>& arguments, std::ostream& out,
                         std::ostream& err) {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        out << Chosen(app).help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        std::string program = app.get_name();
        for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
            at = at->get_subcommands().front();
            program += " " + at->get_name();
        }
        err << app.get_name() << ": " << Reason(app, error) << "\n"
            << "Try '" << program << " --help' for more information.\n";
        return kUsageError;
    }
}

std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return Parse(app, std::vector<std::string>(argv + std::min(argc, 1), argv + argc), out, err);
}

}   // namespace engine::command_line
