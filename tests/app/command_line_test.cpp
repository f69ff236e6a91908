// The game's command line and where it finds its data.
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "app/Paths.h"
#include "app/WindowState.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

// Checks the search for the data folder, the program's exit status and output for its options, and
// the window-state file. The command-line cases run the real binary through a shell, with both
// output streams sent to files that this helper reads back whole. The window-state cases call the
// load and save functions directly, and the last one changes the process's own environment to see
// where the file is placed. Cases that write do so in a temporary folder of their own.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the one file the search looks for. The missing parents are made too, and the temporary
// stream closes at the end of its statement, so the file is complete before the next search.
void MakeData(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "languages.xml") << "<languages/>";
}

TEST(DataFolderTest, BesideTheProgramThenTheInstalledFolderThenTheVariable) {
    testing::TempFolder temp;
    const auto root = temp.path();
    // The folders are made from the least preferred place to the most preferred, so each must win
    // while the earlier ones still exist. In the opposite order the first would win throughout and
    // prove nothing.
    DataFolderPlaces places{root / "prefix" / "games", root / "installed", root / "chosen"};
    EXPECT_EQ(FindDataFolder(places), std::nullopt);
    MakeData(root / "chosen");
    EXPECT_EQ(FindDataFolder(places), root / "chosen");
    MakeData(root / "installed");
    EXPECT_EQ(FindDataFolder(places), root / "installed");
    MakeData(root / "prefix" / "share" / "emblem");   // a relocated install: PREFIX/bin and PREFIX/share
    EXPECT_EQ(FindDataFolder(places), root / "prefix" / "share" / "emblem");
    MakeData(root / "prefix" / "games" / "share" / "emblem");   // a build folder
    EXPECT_EQ(FindDataFolder(places), root / "prefix" / "games" / "share" / "emblem");
    // A folder without the language file is no data folder.
    DataFolderPlaces empty{root / "nowhere", root / "prefix", {}};
    // root/prefix exists by now as a parent of earlier folders, but holds no languages.xml of its
    // own.
    EXPECT_EQ(FindDataFolder(empty), std::nullopt);
    // Two places come from the program's folder and one is the installed folder; the empty third
    // place adds no candidate.
    EXPECT_EQ(DataFolderCandidates(empty).size(), 3u);
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome RunCommand(const std::string& command, const std::filesystem::path& folder) {
    const auto out = folder / "out.txt", err = folder / "err.txt";
    const int raw = std::system((command + " > '" + out.string() + "' 2> '" + err.string() + "'").c_str());
    // std::system returns a wait status, not the exit code, so WEXITSTATUS has to extract it. A
    // shell that did not exit normally gives -1, which matches no expected status.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

TEST(GameCommandLineTest, HelpVersionAndUsageErrorsNeedNoDataFolder) {
    testing::TempFolder temp;
    // A copy of the program with no data beside it.
    const auto alone = temp.path() / "emblem";
    std::filesystem::copy_file(EMBLEM_BINARY, alone);
    // Clears the variable for the child alone; a value set on the developer's machine could
    // otherwise let the last case find its data.
    const std::string program = "env -u EMBLEM_DATA_DIR '" + alone.string() + "'";
    struct Case {
        std::string arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {"--help", 0, "--console", ""},
        {"-h", 0, "--catalogue FILE", ""},
        {"--version", 0, "emblem ", ""},
        {"--bogus", 2, "", "unknown option --bogus"},
        {"--console --frob=1", 2, "", "unknown option --frob"},
        {"--size=12", 2, "", "--size"},
        {"--renderer vulkan", 2, "", "--renderer"},
        {"--catalogue", 2, "", "--catalogue"},
        {"--console --script x", 2, "", "cannot be used together"},
        {"stray", 2, "", "unexpected argument stray"},
        {"--console", 2, "", "cannot find the game's data folder"},
    };
    // The expected texts are fragments, and an empty one is found at position 0, so it puts no
    // condition on that stream.
    for (const auto& c : cases) {
        const Outcome run = RunCommand(program + " " + c.arguments + " < /dev/null", temp.path());
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

}   // namespace
}   // namespace emblem

namespace emblem {
namespace {

TEST(WindowStateTest, KeptBetweenLaunchesAndABadFileIsNamed) {
    testing::TempFolder temp;
    const auto file = temp.path() / "state" / "emblem" / "window.json";
    auto none = LoadWindowState(file);
    // A missing file is a success that holds no value, while a damaged one, further down, is an
    // error.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none.value());
    // The folders state/emblem do not exist yet, so the save has to make them.
    ASSERT_TRUE(SaveWindowState(file, {720, 1280, true}));
    auto kept = LoadWindowState(file);
    ASSERT_TRUE(kept && kept.value());
    EXPECT_EQ(kept.value()->width, 720);
    EXPECT_EQ(kept.value()->height, 1280);
    EXPECT_TRUE(kept.value()->fullscreen);

    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{not json", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {R"({"height": 900})", "\"width\""},
        {R"({"width": 10, "height": 900})", "\"width\" must be a whole number from 120"},
        {R"({"width": 600, "height": 1e9})", "\"height\""},
        {R"({"width": 600, "height": 900, "fullscreen": 1})", "\"fullscreen\" must be true or false"},
    };
    for (const auto& c : cases) {
        // Opening for output empties the file, so each case replaces the text of the one before.
        std::ofstream(file) << c.text;
        auto loaded = LoadWindowState(file);
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_NE(loaded.error().find(file.string()), std::string::npos) << loaded.error();
        EXPECT_NE(loaded.error().find(c.error), std::string::npos) << loaded.error();
    }
}

TEST(WindowStateTest, LivesUnderTheStateFolder) {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Copied at once, because the pointer from getenv may not survive the setenv below.
    const std::string saved = state ? state : "";
    ::setenv("XDG_STATE_HOME", "/somewhere/state", 1);
    EXPECT_EQ(WindowStateFile(), std::filesystem::path("/somewhere/state/emblem/window.json"));
    ::unsetenv("XDG_STATE_HOME");
    if (const char* home = std::getenv("HOME"); home && *home) {
        EXPECT_EQ(WindowStateFile(), std::filesystem::path(home) / ".local/state/emblem/window.json");
    }
    // The variable is already unset here, so only a value that was not empty needs putting back.
    if (!saved.empty()) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
}

}   // namespace
}   // namespace emblem
