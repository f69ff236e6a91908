// emblem: the game in a window (default), driven by a script (--script FILE), or as a
// headless console (--console) that tools and tests drive line by line.
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "app/App.h"
#include "app/Paths.h"
#include "engine/command_line.h"
#include "engine/prefs.h"

namespace {

// Splits the text at its first 'x' and reads a positive int from each side. The second number must
// reach the end of the text: "540x960" gives 540 and 960, while "540x960px" and "540x" are
// refused. A number too large for int fails as well. The outputs may already be changed when this
// returns false, so use them only after true.
bool ParseSize(std::string_view text, int& width, int& height) {
    auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto w = std::from_chars(text.data(), text.data() + x, width);
    auto h = std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
    return w.ec == std::errc() && h.ec == std::errc() && width > 0 && height > 0 && h.ptr == text.data() + text.size();
}

}   // namespace

int main(int argc, char** argv) {
    emblem::AppOptions options;
    bool console = false;
    // These stay empty unless given on the command line; the defaults for the first two need the
    // data folder, which is found after parsing.
    std::filesystem::path catalogue, language, script;
    std::string size, renderer = "auto";

    CLI::App app(
        "Emblem, a logo quiz: spell the brand behind each logo.\n"
        "With no mode the game plays in a window.");
    engine::command_line::Prepare(app, "emblem", EMBLEM_VERSION);
    app.add_flag("--console", console, "Headless: read commands on standard input (docs/console.md)");
    app.add_option("--script", script, "Run console commands against the live window, then close it")
        ->type_name("FILE");
    app.add_option("--catalogue", catalogue, "The logo catalogue (docs/catalogue.md); default: the built-in one")
        ->type_name("FILE");
    app.add_option("--prefs", options.prefs, "The saved-preferences store; created when absent")->type_name("FILE");
    app.add_option("--language", language, "The XML language file; default: the game's own")->type_name("FILE");
    app.add_option("--config", options.config, "Settings of the online services")->type_name("FILE");
    app.add_option("--size", size, "The window's size in pixels (default: the last one, else 540x960)")
        ->type_name("WxH")
        ->check([](const std::string& text) {
            // The numbers read here are thrown away. CLI11 takes an empty string from a check as
            // acceptance and other text as the error to show.
            int width = 0, height = 0;
            return ParseSize(text, width, height) ? std::string() : "wants WIDTHxHEIGHT, e.g. 540x960";
        });
    app.add_option("--renderer", renderer,
                   "Draw with the GPU or in software (default auto: by what the machine has; the "
                   "EMBLEM_RENDERER variable does the same)")
        ->type_name("KIND")
        ->check([](const std::string& kind) {
            return kind == "auto" || kind == "gpu" || kind == "software" ? std::string()
                                                                         : "wants auto, gpu or software";
        });
    // A value here means the run ends now, with that value as the exit status; otherwise the
    // variables bound above are filled.
    if (auto done = engine::command_line::Parse(app, argc, argv, std::cout, std::cerr)) return *done;
    if (console && !script.empty()) {
        std::cerr << "emblem: --console and --script cannot be used together\n";
        return engine::command_line::kUsageError;
    }

    // argc may be zero, in which case a null pointer is passed instead of reading a program name.
    const auto places = emblem::ThisProgramPlaces(argc > 0 ? argv[0] : nullptr);
    const auto data = emblem::FindDataFolder(places);
    // The folder is required even when --catalogue and --language are both given, since those
    // replace just one file each.
    if (!data) {
        std::cerr << "emblem: cannot find the game's data folder; looked in";
        for (const auto& candidate : emblem::DataFolderCandidates(places)) std::cerr << " " << candidate.string();
        std::cerr << (places.chosen.empty() ? "; set EMBLEM_DATA_DIR to it\n" : "\n");
        return 2;
    }
    options.catalogue = catalogue.empty() ? *data / "catalogue" / "catalogue.json" : catalogue;
    options.language_file = language.empty() ? *data / "languages.xml" : language;
    options.data_folder = *data;
    options.generated_folder = *data;
    options.user_folder = engine::default_data_folder();
    // Left unset without --script, which is how RunWindow tells a player's window from a scripted
    // one.
    if (!script.empty()) options.script = script;
    if (!size.empty()) {
        // The option's check has already accepted this text, so the result is not tested again.
        // The flag below makes the size win over the one kept from the last run.
        ParseSize(size, options.window_width, options.window_height);
        options.window_size_chosen = true;
    }
    options.renderer = renderer;
    return console ? emblem::RunConsole(options) : emblem::RunWindow(options);
}
