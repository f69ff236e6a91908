// Keyboard play on the real scene: typed letters and Backspace go through the same taps a
// player makes on the pool buttons and the answer slots.
#include <gtest/gtest.h>

#include "scene/KeyboardPlay.h"
#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

class KeyboardPlayTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        keyboard_ = std::make_unique<KeyboardPlay>(scene());
    }

    // A puzzle of our own: name and pool as given (the pool in its stored order).
    void OpenOwn(std::string name, std::string letters) {
        own_ = {{"own.png", "own-lock.png", std::move(name), std::move(letters)}};
        game().GenerateGame(0, own_, true, false);
        ASSERT_EQ(menu().where, 5);
    }

    std::vector<Logos> own_;
    std::unique_ptr<KeyboardPlay> keyboard_;
};

TEST_F(KeyboardPlayTest, ATypedLetterPlacesTheFirstUsablePoolButtonShowingItInEitherCase) {
    OpenOwn("NAAN", "A N A N Z Y X");
    Sounds();
    EXPECT_EQ(keyboard_->type("n"), 1);
    EXPECT_EQ(keyboard_->type("A"), 1);
    EXPECT_EQ(Slots(), "N|A||");
    EXPECT_FALSE(Usable(Mode::Classic, 1)) << "the first N of the pool";
    EXPECT_TRUE(Usable(Mode::Classic, 3));
    EXPECT_FALSE(Usable(Mode::Classic, 0)) << "the first A of the pool";
    EXPECT_EQ(Sounds().size(), 2u) << "each typed letter clicks, as a tap does";

    EXPECT_EQ(keyboard_->type("q"), 0) << "no pool button shows it";
    EXPECT_EQ(keyboard_->type(" "), 0);
    EXPECT_EQ(Slots(), "N|A||");

    EXPECT_EQ(keyboard_->type("an"), 2) << "typed text is placed letter after letter";
    EXPECT_TRUE(inGame().objectWin->active) << "the typed answer wins as a tapped one does";
}

TEST_F(KeyboardPlayTest, BackspaceTakesBackTheLetterTypedLastElseTheLastFilledSlot) {
    OpenOwn("ACME", "A C M E Z Y X");
    keyboard_->type("acm");
    TapSlot(1);   // the player takes the C back by a tap
    ASSERT_EQ(Slots(), "A||M|");
    keyboard_->type("c");   // into the freed slot, the first free one
    ASSERT_EQ(Slots(), "A|C|M|");

    EXPECT_TRUE(keyboard_->take_back());
    EXPECT_EQ(Slots(), "A||M|") << "the C typed last goes back, not the M after it";
    EXPECT_TRUE(Usable(Mode::Classic, 1));
    EXPECT_TRUE(keyboard_->take_back());
    EXPECT_TRUE(keyboard_->take_back());
    EXPECT_FALSE(keyboard_->take_back()) << "nothing left to take back";
    EXPECT_EQ(Slots(), "|||");
    EXPECT_EQ(inGame().lettreMise, 0);

    TapPool(Mode::Classic, 0);   // A and C placed by taps, nothing typed
    TapPool(Mode::Classic, 1);
    EXPECT_TRUE(keyboard_->take_back());
    EXPECT_EQ(Slots(), "A|||") << "with no typed letter left, the last filled slot";
}

TEST_F(KeyboardPlayTest, OffThePuzzleScreenOrUnderAModalLayerTypingDoesNothing) {
    OpenOwn("ACME", "A C M E Z Y X");
    keyboard_->type("a");
    engine::ui::Node& notice = scene().root().add_child("Notice");   // a consent form, an ad
    notice.modal = engine::ui::Modal{};
    EXPECT_EQ(keyboard_->type("c"), 0);
    EXPECT_FALSE(keyboard_->take_back());
    notice.active = false;

    menu().QuitGameClass();   // back on the grid; the pool is still there
    EXPECT_EQ(keyboard_->type("c"), 0);
    EXPECT_FALSE(keyboard_->take_back());
    EXPECT_EQ(Slots(), "A|||");
}

}   // namespace
}   // namespace emblem::testing
