// The emblem program's window modes, run as a player or a tool would run them.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/Fixture.h"

namespace emblem::testing {
namespace {

// Runs the built program through a shell and compares its exit status, standard output and
// standard error, gathered in one Outcome, with what a user would meet. The fixture writes a
// catalogue into a temporary folder and builds the arguments that point the program at it, at a
// preferences file and at offline settings there. One test takes the display variables away and
// expects a short refusal; the other feeds a script to the window on SDL's dummy drivers, then
// checks the answers line by line and loads the captured pictures.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs `environment emblem arguments` in `folder`, standard input closed.
Outcome RunEmblem(const std::filesystem::path& folder, const std::string& environment, const std::string& arguments) {
    const auto err = folder / "stderr.txt";
    // `env` accepts both `-u NAME` and `NAME=value`, so one string can remove or set variables.
    // The pipe carries standard output alone, so standard error goes to a file.
    const std::string command = "cd '" + folder.string() + "' && env " + environment + " '" EMBLEM_BINARY "' " +
                                arguments + " </dev/null 2>'" + err.string() + "'";
    Outcome run{-1, {}, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    const int status = ::pclose(pipe);
    // A shell that did not exit normally gives -1, the same status as a pipe that could not be
    // opened.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

class WindowProcessTest : public ::testing::Test {
protected:
    WindowProcessTest() : catalogue_(WriteFixtureCatalogue(temp_.path() / "catalogue")) {}
    std::string GameArguments() const {
        return "--catalogue '" + catalogue_.file.string() + "' --prefs '" + (temp_.path() / "prefs.sqlite").string() +
               "' --config '" + WriteOfflineSettings(temp_.path()).string() + "'";
    }
    // Must stay declared before catalogue_: members are initialised in declaration order, and the
    // catalogue is written under this folder's path.
    TempFolder temp_;
    FixtureCatalogue catalogue_;
};

TEST_F(WindowProcessTest, WithoutADisplayTheGameSaysSoInOneLineAndExitsWithTwo) {
    const Outcome run = RunEmblem(temp_.path(), "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", GameArguments());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("emblem: no display available (", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("xvfb-run"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--console"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

TEST_F(WindowProcessTest, AScriptDrivesTheLiveWindowAndCapturesItsFrames) {
    // The unnamed stream closes at the end of the statement, so the script is on disk before the
    // program starts.
    std::ofstream(temp_.path() / "demo.script") << "# the welcome panel first\n"
                                                   "capture shots/welcome.png\n"
                                                   "\n"
                                                   "call MenuManager.ContinueWelcome\n"
                                                   "call MenuManager.EnterChoixClassiques\n"
                                                   "wait 0.5\n"
                                                   "get MenuManager.where\n"
                                                   "time\n"
                                                   "capture levels.png\n"
                                                   "capture\n"
                                                   "nonsense\n";
    const Outcome run = RunEmblem(temp_.path(), "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy",
                                  "--script demo.script " + GameArguments());

    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    // Eleven script lines, less the comment and the blank one, give nine answers. ASSERT stops
    // here on a shorter list, before the indexes below run past its end.
    ASSERT_EQ(answers.size(), 9u) << run.out;
    EXPECT_EQ(answers[0], "ok");
    EXPECT_EQ(answers[3], "ok") << "wait";
    EXPECT_EQ(answers[4], "3");
    EXPECT_EQ(answers[5], "0.5") << "script frames advance virtual time";
    EXPECT_EQ(answers[6], "ok");
    EXPECT_EQ(answers[7].rfind("error: ", 0), 0u) << "capture without a file name";
    EXPECT_EQ(answers[8].rfind("error: ", 0), 0u) << "an unknown command";
    for (const char* shot : {"shots/welcome.png", "levels.png"}) {
        SDL_Surface* picture = IMG_Load((temp_.path() / shot).string().c_str());
        ASSERT_NE(picture, nullptr) << shot << ": " << IMG_GetError();
        EXPECT_EQ(picture->w, 540);
        EXPECT_EQ(picture->h, 960);
        SDL_FreeSurface(picture);
    }
}

}   // namespace
}   // namespace emblem::testing
