// The console's commands on the real scene, following the road of one find.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/Console.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

using Lines = std::vector<std::string>;

// Drives a console session inside the test process, on the real scene, by sending command lines
// and comparing the answers; some cases set engine or scene fields directly first. State carries
// over from line to line within a test, so the order of commands matters: a logo must be opened
// before its letters can be tapped. The log, triggers and plays commands hand over what has
// gathered since they were last asked, so tests call them once beforehand to discard older
// entries. One is for commands that answer a single line, List for those that close with "end".
// The closing tests compare the command rows with the docs and with help.
class ConsoleTest : public testing::SceneTest {
protected:
    // The session is built from the running engine and scene, so Start comes first.
    void SetUp() override {
        Start();
        console_ = std::make_unique<ConsoleSession>(engine(), scene());
    }
    // Expects exactly one line. With no answer the check fails but the test goes on, so an empty
    // string is returned instead of reading element 0 of an empty vector.
    std::string One(const std::string& line) {
        auto answer = console_->execute(line);
        EXPECT_EQ(answer.size(), 1u) << line;
        return answer.empty() ? "" : answer[0];
    }
    Lines List(const std::string& line) { return console_->execute(line); }

    std::unique_ptr<ConsoleSession> console_;
};

TEST_F(ConsoleTest, PlaysTheRoadOfOneClassicFind) {
    // Discards what start-up left behind, so the triggers listed below are only those of the next
    // call.
    List("log");
    List("triggers");
    EXPECT_EQ(One("call MenuManager.EnterChoixClassiques"), "ok");
    // The number tells the screens apart: 3 here, 5 once a logo is open, and 4 when the back key
    // returns to the list of logos.
    EXPECT_EQ(One("get MenuManager.where"), "3");
    EXPECT_EQ(List("triggers"),
              (Lines{"MenuManager.animatorMenu QM", "MenuManager.animatorChoixClassique ECCD", "end"}));
    EXPECT_EQ(One("call GameManager.EnterChoixLogoClass 0"), "ok");
    EXPECT_EQ(One("children GameManager.ContentChoixLogoClass"), "20");
    EXPECT_EQ(One("tap GameManager.ContentChoixLogoClass/0"), "ok");
    EXPECT_EQ(One("get MenuManager.where"), "5");
    EXPECT_EQ(One("get GameManager.responseToFind"), "ACME");
    // Seven buttons for a name of four letters leave three fillers.
    EXPECT_EQ(One("children GameManager.choixLettres"), "7");
    EXPECT_EQ(One("text GameManager.response[0]"), "");
    EXPECT_EQ(One("sprite GameManager.imageShowLogo"), "pictures/c1-0-lock.png");

    // The fixture's pool shows the name's letters first: A C M E, then fillers.
    EXPECT_EQ(One("tap GameManager.choixLettres/0"), "ok");
    // A used button is disabled and made fully transparent but not removed, so the buttons after
    // it keep their numbers and a second tap is ignored.
    EXPECT_EQ(One("interactable GameManager.choixLettres/0"), "false");
    EXPECT_EQ(One("color GameManager.choixLettres/0"), "0 0 0 0");
    EXPECT_EQ(One("tap GameManager.choixLettres/0"), "ignored");
    EXPECT_EQ(One("text GameManager.response[0]"), "A");
    // C, M and E complete the name, so the last of these taps also sets off the win checked below.
    for (const char* n : {"1", "2", "3"}) EXPECT_EQ(One(std::string("tap GameManager.choixLettres/") + n), "ok");

    // One find is recorded in three places: the logo's own flag, the total, and the count for
    // level 0.
    EXPECT_EQ(One("pref isLogoniv1lock0"), "1");
    EXPECT_EQ(One("pref LogosFindCountTotal"), "1");
    EXPECT_EQ(One("pref LogosCountDeblockOnNiv0"), "1");
    EXPECT_EQ(One("text GameManager.textReponse"), "ACME");
    EXPECT_EQ(One("active InGameManager.objectWin"), "true");
    // Winning swaps the locked picture for the unlocked one and takes away the letter buttons.
    EXPECT_EQ(One("sprite GameManager.imageShowLogo"), "pictures/c1-0.png");
    EXPECT_EQ(One("children GameManager.choixLettres"), "0");

    EXPECT_EQ(One("key back"), "ok");
    EXPECT_EQ(One("get MenuManager.where"), "4");
    EXPECT_EQ(One("text GameManager.textNBLogosDeblockChoix"), "1 / 20");
    EXPECT_EQ(One("sprite GameManager.ContentChoixLogoClass/0 2"), "pictures/c1-0.png");
    EXPECT_EQ(One("enabled GameManager.ContentChoixLogoClass/0 4"), "true");
    // Logo 1 has not been found, so the part that is switched on for logo 0 stays off here.
    EXPECT_EQ(One("enabled GameManager.ContentChoixLogoClass/1 4"), "false");
}

TEST_F(ConsoleTest, PlaysTheRoadOfOneSpecialModeFindInLevelThree) {
    // Special level 3 opens at a total of 4 in the fixture.
    EXPECT_EQ(One("setpref LogosFindCountTotalModes 4"), "ok");
    // The stored total was changed from outside the game's own flow, so the level choice is
    // refreshed before level 3 is entered.
    EXPECT_EQ(One("call GameManager.RefreshUIChoixNivModes"), "ok");
    EXPECT_EQ(One("call MenuManager.EnterChoixModes"), "ok");
    // Level 3 is index 2 in this call, in nivActu and in LogosCountDeblockOnNivModes2, but 3 in
    // FixtureName and in isLogoModesniv3lock5.
    EXPECT_EQ(One("call GameManager.EnterChoixLogoModes 2"), "ok");
    EXPECT_EQ(One("get MenuManager.where"), "7");
    EXPECT_EQ(One("tap GameManager.ContentChoixLogoModes/5"), "ok");
    EXPECT_EQ(One("get GameManager.nivActu"), "2");
    const std::string name = testing::FixtureName(true, 3, 5);
    // Taps one button for each byte of the name, which works only while fixture names are
    // single-byte letters and the pool shows them first, in order.
    for (std::size_t i = 0; i < name.size(); ++i)
        EXPECT_EQ(One("tap GameManager.choixLettresModes/" + std::to_string(i)), "ok");
    EXPECT_EQ(One("pref isLogoModesniv3lock5"), "1");
    EXPECT_EQ(One("pref LogosCountDeblockOnNivModes2"), "1");
    // The total rises from the in-memory copy loaded at start (0), not from the value set here.
    EXPECT_EQ(One("pref LogosFindCountTotalModes"), "1");
    EXPECT_EQ(One("get GameManager.LogosFindCountTotalModes"), "1");
    EXPECT_EQ(One("key back"), "ok");
    EXPECT_EQ(One("get MenuManager.where"), "7");
    EXPECT_EQ(One("text GameManager.textNBLogosModesDeblockChoix"), "1 / 20");
}

TEST_F(ConsoleTest, AnswersQueriesAndErrorsInTheirOwnForms) {
    // Before any logo is opened the field has no value, and get says so with a word instead of an
    // empty line.
    EXPECT_EQ(One("get GameManager.responseToFind"), "<none>");
    // get answers a list with its length, not its contents: 20 is the number of logos in a level.
    EXPECT_EQ(One("get GameManager.lettresChoix"), "21");
    EXPECT_EQ(One("get GameManager.logosNiv3"), "20");
    EXPECT_EQ(One("get ArchiveManager.logosModesNiv5"), "20");
    EXPECT_EQ(One("get GameManager.isOnModes"), "false");
    EXPECT_EQ(One("get Nobody.field"), "error: no field Nobody.field");
    EXPECT_EQ(One("text GameManager.nothing"), "error: no object GameManager.nothing");
    EXPECT_EQ(One("tap GameManager.choixLettres/3"), "error: no object GameManager.choixLettres/3");
    EXPECT_EQ(One("call GameManager.EnterChoixLogoClass many"), One("call GameManager.EnterChoixLogoClass many"));
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the rest of the message free.
    EXPECT_EQ(One("call GameManager.EnterChoixLogoClass many").rfind("error: ", 0), 0u);
    EXPECT_EQ(One("call Nobody.Nothing").rfind("error: ", 0), 0u);
    EXPECT_EQ(One("call PlayfabManager.SendLeaderboard 3.7 Essai false"), "ok") << "not logged in: sends nothing";
    EXPECT_EQ(One("frobnicate"), "error: unknown command frobnicate");
    EXPECT_EQ(One("pref NeverWritten"), "0");
    EXPECT_EQ(One("time"), "0");
    EXPECT_EQ(One("wait 2.5"), "ok");
    EXPECT_EQ(One("time"), "2.5");
    EXPECT_EQ(One("frames 9"), "ok");
    // Nine frames move the clock from 2.5 to 2.6, which makes a frame 1/90 of a second.
    EXPECT_EQ(One("time"), "2.6");
    EXPECT_EQ(List("urls"), Lines{"end"});
    // The address contains a blank, so the argument has to run to the end of the line instead of
    // stopping at the first space.
    EXPECT_EQ(One("call MenuManager.OpenUrlButton https://example.org/a b"), "ok");
    EXPECT_EQ(List("urls"), (Lines{"https://example.org/a b", "end"}));
    EXPECT_EQ(One("slider GameManager.sliderLogoToFindClass[0]"), "0");
    EXPECT_EQ(One("textcolor GameManager.textReponse").empty(), false);
}

TEST_F(ConsoleTest, RefusesWaitsThatWouldNeverEndOrMeanNothing) {
    // Before each of these ran forever (inf, 1e99) or answered ok (nan) without a frame.
    for (const char* seconds : {"inf", "-inf", "nan", "1e99", "86400.5", "-1", "", "soon"}) {
        // The list covers values that are not finite, numbers too large or below zero, and texts
        // that are no number. 86400.5 is half a second more than a day.
        EXPECT_EQ(One(std::string("wait ") + seconds).rfind("error: wait needs seconds", 0), 0u) << seconds;
    }
    EXPECT_EQ(One("time"), "0") << "a refused wait runs no frame";
    // Zero is accepted, so the refusal of -1 above concerns negative values and not the lack of a
    // wait.
    EXPECT_EQ(One("wait 0"), "ok");
    EXPECT_EQ(One("wait 0.5"), "ok");
    EXPECT_EQ(One("time"), "0.5");
}

TEST_F(ConsoleTest, ReportsWhatTheAudioSourcesDid) {
    const std::string sounds = "ParametreManager.audioSourceSons";
    List("plays " + sounds);
    EXPECT_EQ(One("audio " + sounds), "mute=false volume=1");
    EXPECT_EQ(One("call GameManager.GenerateGame 0 GameManager.logosNiv1 true false"), "ok");
    EXPECT_EQ(One("tap GameManager.choixLettres/0"), "ok");
    const Lines click = List("plays " + sounds);
    // One clip and the closing "end". Which of the three clicks plays is not fixed, so any of them
    // passes.
    ASSERT_EQ(click.size(), 2u);
    EXPECT_TRUE(click[0] == "click1" || click[0] == "click2" || click[0] == "click3") << click[0];

    EXPECT_EQ(One("call ParametreManager.ChangeSons"), "ok");
    EXPECT_EQ(One("audio " + sounds), "mute=true volume=1");
    for (const char* n : {"1", "2", "3"}) One(std::string("tap GameManager.choixLettres/") + n);
    // Muted, the clips still start: the last letter's click, then the win.
    const Lines played = List("plays " + sounds);
    // Letters 1, 2 and 3 give three clicks, then come the win and "end": five lines, with the win
    // at index 3.
    ASSERT_EQ(played.size(), 5u);
    EXPECT_EQ(played[3], "win");
    // The volume has gone from 1 to 0.6 while the source stayed muted, so the two settings are
    // independent.
    EXPECT_EQ(One("audio " + sounds), "mute=true volume=0.6");
    EXPECT_EQ(One("audio GameManager.textReponse"), "error: no audio source GameManager.textReponse");
}

TEST_F(ConsoleTest, PrintsLogLinesWithTheirLevelAndEscapedBreaks) {
    List("log");
    engine().log().info("two\nlines");
    engine().log().warning("careful");
    engine().log().error("broken");
    EXPECT_EQ(List("log"), (Lines{"info: two\\nlines", "warning: careful", "error: broken", "end"}));
    // Reading the log empties it, so a second request finds nothing.
    EXPECT_EQ(List("log"), Lines{"end"});
}

TEST_F(ConsoleTest, PrintsTextsWithLineBreaksOnOneLine) {
    // A driver reads one line per answer: a break inside a text must not start a new answer.
    scene().gameManager.State(false).answerText->first_text()->text = "two\nlines";
    scene().inGameManager.reponseEntre = "A\r\nB";
    scene().xmlReader.credits = "first\nsecond";
    // List is compared as a whole, so an answer broken into two lines would fail here.
    EXPECT_EQ(List("text GameManager.textReponse"), Lines{"two\\nlines"});
    // A carriage return and line feed together are printed as a single break.
    EXPECT_EQ(List("get InGameManager.reponseEntre"), Lines{"A\\nB"});
    EXPECT_EQ(List("get XmlReader.credits"), Lines{"first\\nsecond"});
}

TEST_F(ConsoleTest, EscapesControlBytesAndBrokenUtf8InEveryAnswer) {
    // Texts from the network (a board reply, a notice) reach log lines and fields: no byte of
    // theirs may move the terminal's cursor, end an answer early or garble what follows.
    struct Case {
        std::string raw;
        std::string printed;
    };
    // The first text has a zero byte inside, so its length, 10, is given; without it the string
    // would end after "Ouv". Well-formed UTF-8 passes unchanged, and each byte of a broken
    // sequence is printed in hexadecimal: C0 AF is an overlong form, ED A0 80 a surrogate, and F4
    // 90 80 80 lies just past U+10FFFF. A single backslash is left alone.
    const Case cases[] = {
        {std::string("Ouv\0erture", 10), "Ouv\\x00erture"},
        {"a\rb", "a\\x0db"},
        {"a\r\nb", "a\\nb"},   // a CR before a break belongs to the break
        {"\x1b[2J\x7f\tend", "\\x1b[2J\\x7f\\x09end"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},   // UTF-8 stays
        {"\xff|\xc3", "\\xff|\\xc3"},   // a stray byte, a cut sequence
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},   // a control of the second range
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},   // not UTF-8
        {"back\\slash", "back\\slash"},
    };
    // Each text goes out in a log line, as a field and as a shown text, and all three must print
    // it alike.
    for (const Case& c : cases) {
        List("log");
        engine().log().warning("board: " + c.raw);
        EXPECT_EQ(List("log"), (Lines{"warning: board: " + c.printed, "end"})) << c.printed;
        scene().inGameManager.reponseEntre = c.raw;
        EXPECT_EQ(One("get InGameManager.reponseEntre"), c.printed);
        scene().gameManager.State(false).answerText->first_text()->text = c.raw;
        EXPECT_EQ(One("text GameManager.textReponse"), c.printed);
    }
    // Answers that echo what came in, or print names and addresses.
    EXPECT_EQ(One(std::string("frob\0nicate", 11)), "error: unknown command frob\\x00nicate");
    EXPECT_EQ(One("call MenuManager.OpenUrlButton https://example.org/\r\x1b"), "ok");
    EXPECT_EQ(List("urls"), (Lines{"https://example.org/\\x0d\\x1b", "end"}));
    scene().gameManager.State(false).answerText->name = "x\ny";
    // get answers an object with its name, so names need the same escaping as texts.
    EXPECT_EQ(One("get GameManager.textReponse"), "x\\ny");
}

TEST(ConsoleCommandsTest, TheDocsTableAndHelpAreMadeFromTheCommandRows) {
    std::ifstream file(EMBLEM_CONSOLE_DOCS);
    ASSERT_TRUE(file) << EMBLEM_CONSOLE_DOCS;
    std::stringstream docs;
    docs << file.rdbuf();
    const std::string expected = ConsoleSession::command_table();
    // The blank line required in front means that no extra row can stand directly above the table
    // in the docs.
    EXPECT_NE(docs.str().find("\n\n" + expected + "\n"), std::string::npos)
        << "docs/console.md's command table differs from the console's rows; it should read:\n"
        << expected;
}

TEST_F(ConsoleTest, HelpListsEveryCommandAndEachRowAnswers) {
    console_->add_command("capture", [](std::string_view) { return Lines{"ok"}; });
    const Lines help = List("help");
    const auto commands = ConsoleSession::commands();
    // The two extra lines are the command added above and the closing "end". With N rows, the last
    // row is at N - 1, "capture" at N and "end" at N + 1.
    ASSERT_EQ(help.size(), commands.size() + 2);
    EXPECT_EQ(help.front().rfind("call Class.Operation [ARG ...]: calls a public operation", 0), 0u) << help.front();
    EXPECT_NE(help.front().find("floating-point numbers in decimal (3.7, -0.5)"), std::string::npos) << help.front();
    EXPECT_EQ(help[commands.size() - 1],
              "help: list: every command with its arguments and what it does, as in this table");
    EXPECT_EQ(help[commands.size()], "capture: this session's own");
    EXPECT_EQ(help.back(), "end");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Help keeps the order of commands(), so line i must begin with the name of row i.
        EXPECT_EQ(help[i].rfind(std::string(commands[i].name), 0), 0u) << help[i];
        EXPECT_EQ(help[i].find_first_of("`*"), std::string::npos) << "no Markdown in help: " << help[i];
    }
}

}   // namespace
}   // namespace emblem
