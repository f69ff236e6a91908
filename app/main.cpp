// emblem: the game in a window (default), driven by a script (--script FILE), or as a
// headless console (--console) that tools and tests drive line by line.
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "app/App.h"
#include "app/Paths.h"
#include "engine/prefs.h"

namespace {

constexpr const char* kUsage =
    "usage: emblem [--console | --script FILE] [--catalogue FILE] [--prefs FILE]\n"
    "              [--language FILE] [--config FILE] [--size WIDTHxHEIGHT]\n"
    "              [--renderer auto|gpu|software]\n"
    "  (no mode)        play in a window\n"
    "  --console        headless: read commands on standard input (docs/console.md)\n"
    "  --script FILE    run console commands against the live window, then close it\n"
    "  --catalogue FILE the logo catalogue (docs/catalogue.md); default: the built-in one\n"
    "  --prefs FILE     the saved-preferences store; created when absent\n"
    "  --language FILE  the XML language file; default: the game's own\n"
    "  --config FILE    settings of the online services\n"
    "  --size WxH       the window's size in pixels (default 540x960)\n"
    "  --renderer KIND  draw with the GPU or in software (default auto: by what the\n"
    "                   machine has; the EMBLEM_RENDERER variable does the same)\n";

bool ParseSize(std::string_view text, int& width, int& height) {
    auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    auto w = std::from_chars(text.data(), text.data() + x, width);
    auto h = std::from_chars(text.data() + x + 1, text.data() + text.size(), height);
    return w.ec == std::errc() && h.ec == std::errc() && width > 0 && height > 0 && h.ptr == text.data() + text.size();
}

}   // namespace

int main(int argc, char** argv) {
    const auto data = emblem::FindDataFolder(argc > 0 ? argv[0] : nullptr);
    if (!data) {
        std::cerr << "emblem: cannot find the game's data folder (share/emblem beside the program or in its "
                     "parent folder); set EMBLEM_DATA_DIR to it\n";
        return 2;
    }
    emblem::AppOptions options;
    options.catalogue = *data / "catalogue" / "catalogue.json";
    options.language_file = *data / "languages.xml";
    options.data_folder = *data;
    options.generated_folder = *data;
    options.user_folder = engine::default_data_folder();

    bool console = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::filesystem::path& into) {
            if (i + 1 >= argc) {
                std::cerr << "emblem: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            into = argv[++i];
        };
        if (arg == "--console") console = true;
        else if (arg == "--catalogue") value(options.catalogue);
        else if (arg == "--prefs") value(options.prefs);
        else if (arg == "--language") value(options.language_file);
        else if (arg == "--config") value(options.config);
        else if (arg == "--script") {
            std::filesystem::path script;
            value(script);
            options.script = script;
        } else if (arg == "--size") {
            std::filesystem::path size;
            value(size);
            if (!ParseSize(size.string(), options.window_width, options.window_height)) {
                std::cerr << "emblem: --size wants WIDTHxHEIGHT, e.g. 540x960\n";
                return 2;
            }
        } else if (arg == "--renderer") {
            std::filesystem::path kind;
            value(kind);
            options.renderer = kind.string();
            if (options.renderer != "auto" && options.renderer != "gpu" && options.renderer != "software") {
                std::cerr << "emblem: --renderer wants auto, gpu or software\n";
                return 2;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "emblem: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (console && options.script) {
        std::cerr << "emblem: --console and --script cannot be used together\n";
        return 2;
    }
    return console ? emblem::RunConsole(options) : emblem::RunWindow(options);
}
