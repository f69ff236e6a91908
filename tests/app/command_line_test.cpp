// The game's command line and where it finds its data.
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "app/Paths.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeData(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "languages.xml") << "<languages/>";
}

TEST(DataFolderTest, BesideTheProgramThenTheInstalledFolderThenTheVariable) {
    testing::TempFolder temp;
    const auto root = temp.path();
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
    EXPECT_EQ(FindDataFolder(empty), std::nullopt);
    EXPECT_EQ(DataFolderCandidates(empty).size(), 3u);
}

struct Outcome {
    int status;
    std::string out, err;
};

Outcome RunCommand(const std::string& command, const std::filesystem::path& folder) {
    const auto out = folder / "out.txt", err = folder / "err.txt";
    const int raw = std::system((command + " > '" + out.string() + "' 2> '" + err.string() + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

TEST(GameCommandLineTest, HelpVersionAndUsageErrorsNeedNoDataFolder) {
    testing::TempFolder temp;
    // A copy of the program with no data beside it.
    const auto alone = temp.path() / "emblem";
    std::filesystem::copy_file(EMBLEM_BINARY, alone);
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
    for (const auto& c : cases) {
        const Outcome run = RunCommand(program + " " + c.arguments + " < /dev/null", temp.path());
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

}   // namespace
}   // namespace emblem
