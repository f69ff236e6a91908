// How a wrong answer and a find respond on the real scene: every effect is over within a
// second, a tap on "next" goes on at once, reduced motion keeps to colours, and a finished or
// opened level gets its banner in the player's language.
#include <gtest/gtest.h>

#include "scene/Look.h"
#include "tests/game/Play.h"

namespace emblem::testing {
namespace {

class CuesTest : public PlayTest {
protected:
    bool deviceReduces_ = false;   // the device's own wish, read before the first frame
    void BeforeStart() override { engine().device().set_reduced_motion(deviceReduces_); }
    Cues& cues() { return scene().cues; }
    const Cues::Puzzle& Puzzle() { return cues().puzzles[0]; }
    int Particles() { return Children(Puzzle().burst); }
    bool PictureAtRest() { return Puzzle().picture->rect == Puzzle().pictureRect; }
    engine::ui::Color SlotColour(int p) { return game().response[static_cast<std::size_t>(p)]->image->color; }
    bool Shaken() {
        const auto fired = TakeTriggers();
        return std::count(fired.begin(), fired.end(), "Cues.animatorAnswer SHAKE") > 0;
    }
};

TEST_F(CuesTest, AWrongAnswerFlashesVibratesAndSettlesWithinASecond) {
    Open(Mode::Classic, 0, 0);
    TakeTriggers();
    Spell(Mode::Classic, "CAME");
    EXPECT_TRUE(Shaken());
    EXPECT_EQ(engine().device().take_vibrations(), std::vector<int>{Cues::kVibrationMilliseconds});
    EXPECT_NE(SlotColour(0), look::kSlot);
    Frames(90);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(SlotColour(p), look::kSlot) << p;
    EXPECT_EQ(game().State(false).rows[0]->parent()->offset_x, 0);
    EXPECT_EQ(Slots(), "C|A|M|E");
}

TEST_F(CuesTest, AFindCelebratesAndIsOverWithinASecond) {
    Open(Mode::Classic, 0, 0);
    Spell(Mode::Classic, "ACME");
    Frames(2);
    EXPECT_FALSE(PictureAtRest());
    EXPECT_EQ(Particles(), 18);
    EXPECT_GT(Puzzle().name->offset_y, 0);
    Frames(88);
    EXPECT_TRUE(PictureAtRest());
    EXPECT_EQ(Particles(), 0);
    EXPECT_EQ(Puzzle().name->offset_y, 0);
    EXPECT_EQ(Puzzle().name->text->color, look::kText);
}

TEST_F(CuesTest, NextRightAfterAFindGoesOnAtOnceAndEndsTheCelebration) {
    Open(Mode::Classic, 0, 0);
    Spell(Mode::Classic, "ACME");
    Frames(1);
    game().Right();
    EXPECT_EQ(game().numActu, 1);
    EXPECT_EQ(game().responseToFind, List(Mode::Classic, 0)[1].name);
    Frames(1);
    EXPECT_TRUE(PictureAtRest());
    EXPECT_EQ(Particles(), 0);
    EXPECT_EQ(Puzzle().name->offset_y, 0);
}

TEST_F(CuesTest, TheCountRisesToItsValueOverTheTextItKeeps) {
    Open(Mode::Classic, 0, 0);
    Spell(Mode::Classic, "ACME");
    inGame().textInfo->text->text = "12";   // as the read of the count writes it
    Frames(2);
    ASSERT_TRUE(Puzzle().countRise->active);
    EXPECT_LT(std::stoi(TextOf(Puzzle().countRise)), 12);
    EXPECT_EQ(TextOf(inGame().textInfo), "12");
    EXPECT_EQ(inGame().textInfo->text->color.a, 0);
    Frames(90);
    EXPECT_FALSE(Puzzle().countRise->active);
    EXPECT_EQ(inGame().textInfo->text->color.a, 1);
    EXPECT_EQ(TextOf(inGame().textInfo), "12");
}

TEST_F(CuesTest, ReducedMotionKeepsToColourChanges) {
    prefs().set_int(Cues::kReducedMotionKey, 1);
    Open(Mode::Classic, 0, 0);
    TakeTriggers();
    Spell(Mode::Classic, "CAME");
    EXPECT_FALSE(Shaken());
    EXPECT_NE(SlotColour(0), look::kSlot);
    for (int p = 0; p < 4; ++p) TapSlot(p);
    Spell(Mode::Classic, "ACME");
    Frames(1);
    EXPECT_TRUE(PictureAtRest());
    EXPECT_EQ(Particles(), 0);
    EXPECT_EQ(Puzzle().name->offset_y, 0);
    EXPECT_NE(Puzzle().name->text->color, look::kText);
}

TEST_F(CuesTest, TheAnimationsSwitchSavesReducedMotionAndOverridesTheDevice) {
    for (bool deviceReduces : {false, true}) {
        SCOPED_TRACE(deviceReduces ? "the device asks for less motion" : "the device asks nothing");
        deviceReduces_ = deviceReduces;
        Stop();
        Start();
        EXPECT_EQ(cues().imageMotion->image->sprite, deviceReduces ? cues().motionOff : cues().motionOn);
        menu().EnterParametre();
        // Each tap turns the switch over; turned on, it keeps motion even when the device asks less.
        const std::vector<int> taps = deviceReduces ? std::vector{-1, 1, -1} : std::vector{1, 0, 1};
        for (int saved : taps) {
            ASSERT_EQ(Tap(cues().imageMotion->parent()->ref()), engine::ui::TapResult::Handled);
            EXPECT_EQ(prefs().get_int(Cues::kReducedMotionKey), saved);
            EXPECT_EQ(cues().imageMotion->image->sprite, saved == 1 ? cues().motionOff : cues().motionOn);
            // A new launch keeps the choice (and nothing else, so the same logo is still to find).
            Stop();
            auto kept = std::make_unique<engine::MemoryPrefs>();
            kept->set_int(Cues::kReducedMotionKey, saved);
            Start(std::move(kept));
            EXPECT_EQ(cues().imageMotion->image->sprite, saved == 1 ? cues().motionOff : cues().motionOn);
            Open(Mode::Classic, 0, 0);
            TakeTriggers();
            Spell(Mode::Classic, "CAME");
            EXPECT_EQ(Shaken(), saved != 1);
            EXPECT_NE(SlotColour(0), look::kSlot);   // the colour cue stays either way
            for (int p = 0; p < 4; ++p) TapSlot(p);
            Spell(Mode::Classic, "ACME");
            Frames(2);
            EXPECT_EQ(PictureAtRest(), saved == 1);
            EXPECT_EQ(Particles(), saved == 1 ? 0 : 18);
            Frames(90);
            menu().EnterParametre();
        }
    }
}

TEST_F(CuesTest, TheAnimationsSwitchIsCaptionedInThePlayersLanguage) {
    engine::ui::Node* label = cues().imageMotion->parent()->parent()->find_child("Label");
    ASSERT_TRUE(label);
    for (auto [language, caption] : {std::pair{1, "Animations"}, std::pair{3, "Animationen"}}) {
        scene().xmlReader.ValueChangeCheck(language);
        Frames(1);
        EXPECT_EQ(label->first_text()->text, caption);
    }
}

TEST_F(CuesTest, AFinishedOrOpenedLevelGetsItsBannerInThePlayersLanguage) {
    struct Case {
        int othersFound;   // logos 1.. of level 1 found before
        int total;         // the classic total before the find
        int language;
        const char* banner;   // "" : none
    };
    const Case cases[] = {
        {0, 0, 0, ""},
        {0, 2, 0, "Niveau 2 débloqué !"},   // level 2 opens at 3
        {0, 2, 1, "Level 2 unlocked!"},
        {19, 19, 0, "Niveau 1 terminé !"},
        {19, 20, 3, "Level 1 geschafft!\nLevel 8 freigeschaltet!"},   // level 8 opens at 21
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        Stop();
        Start();
        for (int num = 1; num <= c.othersFound; ++num) prefs().set_int("isLogoniv1lock" + std::to_string(num), 1);
        prefs().set_int("LogosFindCountTotal", c.total);
        game().State(false).total = c.total;
        scene().xmlReader.ValueChangeCheck(c.language);
        Open(Mode::Classic, 0, 0);
        Spell(Mode::Classic, "ACME");
        EXPECT_EQ(cues().banner->active, *c.banner != 0);
        if (*c.banner) {
            EXPECT_EQ(TextOf(cues().banner), c.banner);
        }
        Frames(180);
        EXPECT_FALSE(cues().banner->active);
    }
}

}   // namespace
}   // namespace emblem::testing
