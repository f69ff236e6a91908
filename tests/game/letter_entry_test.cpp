// Letter entry: taps on pool buttons and slots, the typed answer and the answer check.
#include <gtest/gtest.h>

#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

class LetterEntryTest : public PlayTest {
protected:
    // A one-logo list of our own: the level it names is not a catalogue list (level 1).
    void OpenOwn(std::string name, std::string letters) {
        own_ = {{"own.png", "own-lock.png", std::move(name), std::move(letters)}};
        game().GenerateGame(0, own_, true, false);
    }
    engine::ui::Node& Button(int position) { return *Pool(Mode::Classic)->find_child(std::to_string(position)); }
    bool Won() { return inGame().objectWin->active; }

    std::vector<Logos> own_;
};

TEST_F(LetterEntryTest, ATappedLetterFillsTheFirstFreeSlotAndIsUsedUp) {
    Open(Mode::Classic, 0, 1);   // BRAVO: pool B R A V O ...
    Sounds();
    ASSERT_EQ(TapPool(Mode::Classic, 0), engine::ui::TapResult::Handled);
    EXPECT_EQ(Sounds().size(), 1u);
    EXPECT_EQ(Slots(), "B||||");
    EXPECT_EQ(inGame().lettreMise, 1);
    EXPECT_EQ(inGame().reponseEntre, "B");

    engine::ui::Node& used = Button(0);
    EXPECT_EQ(used.image->color, engine::ui::kClear);
    EXPECT_EQ(used.image_at(1)->color, engine::ui::kClear);
    EXPECT_EQ(used.first_text()->color, engine::ui::kClear);
    EXPECT_FALSE(used.button->interactable);
    EXPECT_EQ(TapPool(Mode::Classic, 0), engine::ui::TapResult::Ignored);
}

TEST_F(LetterEntryTest, TheNextLetterGoesIntoTheSlotFreedByARemoval) {
    Open(Mode::Classic, 0, 1);
    TapPool(Mode::Classic, 0);
    TapPool(Mode::Classic, 1);
    TapPool(Mode::Classic, 2);
    TapSlot(1);
    EXPECT_EQ(Slots(), "B||A||");
    EXPECT_EQ(inGame().lettreMise, 2);
    EXPECT_EQ(inGame().reponseEntre, "BA");

    TapPool(Mode::Classic, 3);
    EXPECT_EQ(Slots(), "B|V|A||");
    EXPECT_EQ(inGame().reponseEntre, "BVA");
}

TEST_F(LetterEntryTest, ARemovedLetterBringsBackTheLowestUsedButtonShowingIt) {
    OpenOwn("HAVANA", "H V N A W E R T Y A U I O P");   // A at positions 3 and 9
    TapPool(Mode::Classic, 9);
    TapPool(Mode::Classic, 3);
    EXPECT_EQ(Slots(), "A|A||||");
    Sounds();

    TapSlot(0);
    EXPECT_EQ(Slots(), "|A||||");
    EXPECT_TRUE(Sounds().empty()) << "removing a letter plays no sound";
    engine::ui::Node& back = Button(3);
    EXPECT_TRUE(back.button->interactable);
    EXPECT_EQ(back.image->color, inGame().colorFondLettreChoix);
    EXPECT_EQ(back.image_at(1)->color, engine::ui::kWhite);
    EXPECT_EQ(back.first_text()->color, engine::ui::kBlack);
    EXPECT_FALSE(Usable(Mode::Classic, 9));
}

TEST_F(LetterEntryTest, TheAnswerCheckIsCaseSensitive) {
    OpenOwn("Ab", "A B b C D E F");
    TapPool(Mode::Classic, 0);
    TapPool(Mode::Classic, 1);
    EXPECT_EQ(inGame().reponseEntre, "AB");
    EXPECT_FALSE(Won());

    TapSlot(1);
    TapPool(Mode::Classic, 2);
    EXPECT_EQ(inGame().reponseEntre, "Ab");
    EXPECT_TRUE(Won());
}

TEST_F(LetterEntryTest, ATwoWordNameMatchesWithTheBlankOfItsBlankSlot) {
    Open(Mode::Classic, 0, 2);   // "AB CD"
    Spell(Mode::Classic, "ABC");
    EXPECT_EQ(inGame().reponseEntre, "AB C");
    EXPECT_FALSE(Won());
    Spell(Mode::Classic, "D");
    EXPECT_EQ(inGame().reponseEntre, "AB CD");
    EXPECT_TRUE(Won());
}

TEST_F(LetterEntryTest, WithEverySlotFilledATapPlaysNothingAndPlacesNothing) {
    Open(Mode::Classic, 0, 0);   // ACME: pool A C M E Z Y X
    for (int position : {4, 5, 6, 0}) TapPool(Mode::Classic, position);
    EXPECT_EQ(Slots(), "Z|Y|X|A");
    EXPECT_FALSE(Won()) << "a complete but wrong answer stays on screen";
    Sounds();

    TapPool(Mode::Classic, 1);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Slots(), "Z|Y|X|A");
    EXPECT_TRUE(Usable(Mode::Classic, 1));
    EXPECT_EQ(inGame().lettreMise, 4);
}

TEST_F(LetterEntryTest, RemovingALetterNeverRunsTheAnswerCheck) {
    // With a two-letter token the answer can come to equal the name by a removal.
    OpenOwn("ABC", "X AB C D E F G");
    TapPool(Mode::Classic, 0);
    TapPool(Mode::Classic, 1);
    TapPool(Mode::Classic, 2);
    EXPECT_EQ(inGame().reponseEntre, "XABC");
    TapSlot(0);
    EXPECT_EQ(inGame().reponseEntre, "ABC");
    EXPECT_FALSE(Won());
    EXPECT_EQ(prefs().get_int("LogosFindCountTotal"), 0);
}

TEST_F(LetterEntryTest, TapsOnFreeOrBlankSlotsChangeNothing) {
    Open(Mode::Classic, 0, 2);   // "AB CD", blank slot at 2
    TapPool(Mode::Classic, 0);
    for (int slot : {2, 1}) {
        TapSlot(slot);
        EXPECT_EQ(Slots(), "A|| ||");
        EXPECT_EQ(inGame().lettreMise, 1);
    }
}

TEST_F(LetterEntryTest, BadPositionsFromOutsideTheGameOnlyWarn) {
    Open(Mode::Classic, 0, 1);
    TapPool(Mode::Classic, 0);
    TakeLog();
    // "0" is already used; "19" names no button of a pool of 14.
    for (const char* position : {"abc", "", "-1", "21", "19", "0"}) {
        SCOPED_TRACE(position);
        inGame().OnSelectedLLettre(position);
        EXPECT_EQ(Slots(), "B||||");
        EXPECT_EQ(inGame().lettreMise, 1);
        EXPECT_EQ(TakeLog().size(), 1u);
    }
    for (const char* position : {"x", "99", "7"}) {
        SCOPED_TRACE(position);
        inGame().RemoveLetters(position);
        EXPECT_EQ(Slots(), "B||||");
        EXPECT_EQ(TakeLog().size(), 1u);
    }
}

}   // namespace
}   // namespace emblem::testing
