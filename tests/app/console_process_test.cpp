// The console as other tools see it: a process that reads commands on standard input.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Fixture.h"

namespace emblem {
namespace {

// Runs the real program as a child process in console mode and checks what another tool would see:
// the exit status, the exact answers and the one-line errors. The fixture prepares a catalogue and
// offline settings in a temporary folder, and Console feeds a batch of commands from a file and
// collects both streams. Runs within one test share a preference store unless a case names
// another, so a later process sees what an earlier one saved. The test of two games at once starts
// the first by hand in the background, because Console waits for its child to end.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// A file that does not exist gives an empty string, which WaitForLines needs while the background
// process has not yet created its output.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConsoleProcessTest : public ::testing::Test {
protected:
    ConsoleProcessTest() : catalogue_(testing::WriteFixtureCatalogue(temp_.path() / "catalogue")) {}

    // Extra options follow the default ones, so a case can give --catalogue or --prefs a second
    // time; the refusal cases count on the later value being used.
    Outcome Console(const std::string& input, const std::string& extra_options = "") {
        const auto in = temp_.path() / "in.txt", out = temp_.path() / "out.txt", err = temp_.path() / "err.txt";
        std::ofstream(in) << input;
        const std::string command = std::string("'") + EMBLEM_BINARY + "' --console --catalogue '" +
                                    catalogue_.file.string() + "' --prefs '" +
                                    (temp_.path() / "prefs.sqlite").string() + "' --config '" +
                                    testing::WriteOfflineSettings(temp_.path()).string() + "' " + extra_options +
                                    " < '" + in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    }

    // Must stay declared before catalogue_, whose initialiser writes into this folder: members are
    // built in the order of declaration.
    testing::TempFolder temp_;
    testing::FixtureCatalogue catalogue_;
};

TEST_F(ConsoleProcessTest, KeepsAFoundLogoAndTheWelcomeRuleAcrossTwoRuns) {
    auto first = Console(
        "active MenuManager.panelWelcome\n"
        "call GameManager.GenerateGame 0 GameManager.logosNiv1 true false\n"
        "tap GameManager.choixLettres/0\ntap GameManager.choixLettres/1\n"
        "tap GameManager.choixLettres/2\ntap GameManager.choixLettres/3\n"
        "pref Open1\n");
    ASSERT_EQ(first.status, 0) << first.err;
    // One line for each command: the welcome panel is showing, the game starts, four letters are
    // placed, and Open1 has become 1.
    EXPECT_EQ(first.out, "true\nok\nok\nok\nok\nok\n1\n");

    auto second = Console(
        "active MenuManager.panelWelcome\n"
        "pref isLogoniv1lock0\n"
        "get GameManager.LogosFindCountTotal\n"
        "call GameManager.GenerateGame 0 GameManager.logosNiv1 true false\n"
        "text GameManager.textReponse\n"
        "children GameManager.choixLettres\n");
    ASSERT_EQ(second.status, 0) << second.err;
    // In the new process the welcome panel stays closed, the logo's flag and the total both come
    // back as 1, and the found logo opens with its name filled in and no letter buttons.
    EXPECT_EQ(second.out, "false\n1\n1\nok\nACME\n0\n");
}

TEST_F(ConsoleProcessTest, EndsWithStatusTwoAndOneLineForInputsItCannotUse) {
    std::ofstream(temp_.path() / "bad.json") << "{ \"classic\": ";
    std::ofstream(temp_.path() / "bad.xml") << "<languages><language><jouer>Play</language>";
    std::ofstream(temp_.path() / "not-a-store.sqlite") << "this is not a database, and it must stay as it is";
    // A number too large for a double, in a field the game does not even read.
    std::string huge = Slurp(catalogue_.file);
    // Placed just after the opening brace, so the rest of the catalogue stays as it was and the
    // number alone causes the refusal.
    huge.insert(huge.find('{') + 1, "\"credits\": 1e400, ");
    std::ofstream(temp_.path() / "catalogue" / "huge.json") << huge;

    struct Case {
        const char* what;
        std::string options;
        const char* message;
    };
    const Case cases[] = {
        {"catalogue", "--catalogue '" + (temp_.path() / "bad.json").string() + "'", "malformed JSON at line 1"},
        {"number too large", "--catalogue '" + (temp_.path() / "catalogue" / "huge.json").string() + "'",
         "number overflow parsing '1e400'"},
        {"language", "--language '" + (temp_.path() / "bad.xml").string() + "'", "bad.xml"},
        {"store", "--prefs '" + (temp_.path() / "not-a-store.sqlite").string() + "'", "not-a-store.sqlite"},
    };
    for (const auto& c : cases) {
        auto run = Console("get MenuManager.where\n", c.options);
        EXPECT_EQ(run.status, 2) << c.what;
        // A command was waiting on standard input, so empty output shows that the program stopped
        // before answering it.
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
    }
    EXPECT_EQ(Slurp(temp_.path() / "not-a-store.sqlite"), "this is not a database, and it must stay as it is");
}

// Waits until `file` holds `lines` lines (at most ten seconds).
std::string WaitForLines(const std::filesystem::path& file, int lines) {
    for (int i = 0; i < 1000; ++i) {
        const std::string text = Slurp(file);
        // Counts line breaks, so a last line that is only half written does not pass as complete.
        if (std::count(text.begin(), text.end(), '\n') >= lines) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // When time runs out the text is returned as it stands, so the caller's comparison fails and
    // shows what did arrive.
    return Slurp(file);
}

TEST_F(ConsoleProcessTest, ASecondGameOnTheSameStoreIsRefusedWhileTheFirstRuns) {
    // The first console reads its commands from a pipe that this test holds open.
    const auto pipe = temp_.path() / "first.in", out = temp_.path() / "first.out",
               status = temp_.path() / "first.status";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The trailing & lets std::system return while the game runs on. The shell's own status then
    // says nothing about the game, so the subshell writes the game's exit code to a file once it
    // ends.
    const std::string first = std::string("( '") + EMBLEM_BINARY + "' --console --catalogue '" +
                              catalogue_.file.string() + "' --prefs '" + (temp_.path() / "prefs.sqlite").string() +
                              "' --config '" + testing::WriteOfflineSettings(temp_.path()).string() + "' < '" +
                              pipe.string() + "' > '" + out.string() + "' 2> /dev/null; echo $? > '" + status.string() +
                              "' ) &";
    ASSERT_EQ(std::system(first.c_str()), 0);
    // Opening a pipe for writing blocks until a reader has it open, so this line waits for the
    // background shell to set up the game's input.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string win =
        "call GameManager.GenerateGame 0 GameManager.logosNiv1 true false\n"
        "tap GameManager.choixLettres/0\ntap GameManager.choixLettres/1\n"
        "tap GameManager.choixLettres/2\ntap GameManager.choixLettres/3\nframes 1\n";
    ASSERT_EQ(::write(writer, win.data(), win.size()), static_cast<ssize_t>(win.size()));
    // Six answers, for one call, four taps and one frame, show that the first game is running and
    // has played its find before the second one starts.
    EXPECT_EQ(WaitForLines(out, 6), "ok\nok\nok\nok\nok\nok\n");

    // Before, the second game opened too, and each kept totals of its own.
    auto second = Console("pref LogosFindCountTotal\n");
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("another game or program is using it"), std::string::npos) << second.err;
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;

    ::close(writer);
    // Closing the pipe gives the first game its end of input. Waiting for its status makes sure it
    // has ended before the next process opens the store.
    EXPECT_EQ(WaitForLines(status, 1), "0\n");
    auto after = Console("pref LogosFindCountTotal\npref isLogoniv1lock0\n");
    EXPECT_EQ(after.status, 0) << after.err;
    // The first game's find was kept, and the refused game added nothing to the total.
    EXPECT_EQ(after.out, "1\n1\n");
}

}   // namespace
}   // namespace emblem
