// A complete wrong answer, seen through the console: the answer rows shake, the wrong-answer
// sound plays (muted with the other sounds), and the answer stays as the player typed it.
#include <gtest/gtest.h>

#include "app/Console.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

using Lines = std::vector<std::string>;

class WrongAnswerConsoleTest : public testing::SceneTest {
protected:
    void SetUp() override {
        Start();
        console_ = std::make_unique<ConsoleSession>(engine(), scene());
        Ask("call GameManager.GenerateGame 0 GameManager.logosNiv1 true false");   // ACME: A C M E first
        List("triggers");
        List("plays " + kSounds);
    }
    std::string Ask(const std::string& line) {
        const Lines answer = console_->execute(line);
        return answer.empty() ? "" : answer[0];
    }
    Lines List(const std::string& line) { return console_->execute(line); }
    // The clips started on the sounds' source, each click as "CLICK".
    Lines Played() {
        Lines played = List("plays " + kSounds);
        if (!played.empty()) played.pop_back();   // "end"
        for (std::string& clip : played) {
            if (clip.rfind("click", 0) == 0) clip = "CLICK";
        }
        return played;
    }
    // Taps pool buttons in this order.
    void Type(std::initializer_list<int> buttons) {
        for (int n : buttons) EXPECT_EQ(Ask("tap GameManager.choixLettres/" + std::to_string(n)), "ok");
    }
    std::string Answer() {
        std::string typed;
        for (int p = 0; p < 4; ++p) typed += Ask("text GameManager.response[" + std::to_string(p) + "]");
        return typed;
    }

    const std::string kSounds = "ParametreManager.audioSourceSons";
    std::unique_ptr<ConsoleSession> console_;
};

TEST_F(WrongAnswerConsoleTest, ShakesAndBuzzesOnceTheLastSlotFillsAndKeepsTheAnswer) {
    Type({1, 0, 2});
    EXPECT_EQ(List("triggers"), Lines{"end"}) << "no cue while a slot is free";
    Type({3});
    EXPECT_EQ(List("triggers"), (Lines{"Cues.animatorAnswer SHAKE", "end"}));
    EXPECT_EQ(Played(), (Lines{"CLICK", "CLICK", "CLICK", "CLICK", "wrong"}));
    EXPECT_EQ(Answer(), "CAME");
    EXPECT_EQ(Ask("active InGameManager.objectWin"), "false");
    EXPECT_EQ(Ask("pref isLogoniv1lock0"), "0");

    EXPECT_EQ(Ask("wait 1"), "ok");
    EXPECT_EQ(Answer(), "CAME") << "the answer stays until the player takes letters back";
    EXPECT_EQ(Ask("color GameManager.response[0]"), Ask("color GameManager.response[3]"));

    // Taking one letter back and placing it again gives the cue again.
    EXPECT_EQ(Ask("tap GameManager.response[3]"), "ok");
    Type({3});
    EXPECT_EQ(List("triggers"), (Lines{"Cues.animatorAnswer SHAKE", "end"}));
}

TEST_F(WrongAnswerConsoleTest, TheBuzzIsMutedWithTheSoundsAndARightAnswerGetsNone) {
    EXPECT_EQ(Ask("call ParametreManager.ChangeSons"), "ok");
    Type({1, 0, 2, 3});
    EXPECT_EQ(Played().back(), "wrong");
    EXPECT_EQ(Ask("audio " + kSounds), "mute=true volume=0.7");

    for (int p = 0; p < 4; ++p) Ask("tap GameManager.response[" + std::to_string(p) + "]");
    List("triggers");
    List("plays " + kSounds);
    Type({0, 1, 2, 3});
    EXPECT_EQ(Played(), (Lines{"CLICK", "CLICK", "CLICK", "CLICK", "win"}));
    const Lines triggers = List("triggers");
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), "Cues.animatorAnswer SHAKE"), 0);
}

}   // namespace
}   // namespace emblem
