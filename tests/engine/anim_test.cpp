// Screen animators: the trigger record, pending triggers and clip playback.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim.h"

namespace {

using engine::anim::Clip;
using engine::anim::Easing;

struct AnimTest : ::testing::Test {
    // Declared before the animators because menu is created with a reference to this node.
    engine::ui::Node screen{"screen"};
    engine::anim::Animators animators;
    engine::anim::Animator& menu = animators.create("MenuManager.animatorMenu", screen.ref());

    void SetUp() override {
        // Slides in from the right over one second.
        menu.set_clip("Open", Clip{1000, 0, 0, 0, 1.0f, Easing::Linear});
        // The first two numbers are the starting x and y offset and the next two the final ones,
        // so this clip moves the screen from y 0 to y 2000 in one second.
        menu.set_clip("Close", Clip{0, 0, 0, 2000, 1.0f, Easing::Linear});
    }
};

TEST_F(AnimTest, FiredTriggersAreRecordedAtOnceEvenWithoutAClip) {
    menu.set_trigger("Open");
    menu.set_trigger("Blink");   // no clip: recorded, plays nothing
    // The record holds the animator's name and the trigger, in firing order, before any update has
    // run.
    EXPECT_EQ(animators.take_fired(),
              (std::vector<std::string>{"MenuManager.animatorMenu Open", "MenuManager.animatorMenu Blink"}));
    EXPECT_TRUE(animators.take_fired().empty()) << "taking empties the record";
    EXPECT_TRUE(animators.busy()) << "a trigger is pending until the next update";
}

TEST_F(AnimTest, ATriggerWithoutAClipLeavesTheTargetAndStopsBeingBusyAtTheUpdate) {
    // A value no clip would produce, so that a reset to 0 by the update would show.
    screen.offset_x = 7;
    menu.set_trigger("Blink");
    animators.update(0.1);
    EXPECT_FALSE(animators.busy());
    EXPECT_EQ(screen.offset_x, 7);
}

TEST_F(AnimTest, AClipMovesTheTargetFromItsStartToItsEndOverItsDuration) {
    menu.set_trigger("Open");
    std::vector<float> positions;
    // The first update puts the target at the start of the clip and uses none of its 0.25 seconds.
    // The next four advance by a quarter each, so the end is reached at frame 4, where busy()
    // turns false. Frame 5 shows that the target then stays put.
    for (int frame = 0; frame < 6; ++frame) {
        animators.update(0.25);
        positions.push_back(screen.offset_x);
        EXPECT_EQ(animators.busy(), frame < 4) << "frame " << frame;
    }
    EXPECT_EQ(positions, (std::vector<float>{1000, 750, 500, 250, 0, 0}));
}

TEST_F(AnimTest, AShakeSwingsSideToSideTheGivenNumberOfTimesAndEndsWhereItStarted) {
    // Three swings in 1.2 seconds take 0.4 seconds each, so a half swing to one side lasts 0.2.
    menu.set_clip("Shake", Clip{.duration = 1.2f, .easing = Easing::Linear, .swing = 20, .swings = 3});
    menu.set_trigger("Shake");
    // Starts the clip. Without this update the next one would be spent on the start position and
    // the samples would be 0.1 seconds off.
    animators.update(0);
    std::string signs;
    float largest = 0;
    // Sampled at the middle of each half swing: right, left, right, left, right, left.
    animators.update(0.1);
    // Samples fall at 0.1, 0.3, 0.5, 0.7, 0.9 and 1.1 seconds. The step after the last one reaches
    // 1.3, past the end of the clip.
    for (int half = 0; half < 6; ++half) {
        signs += screen.offset_x > 0 ? '+' : screen.offset_x < 0 ? '-' : '0';
        largest = std::max(largest, std::abs(screen.offset_x));
        animators.update(0.2);
    }
    EXPECT_EQ(signs, "+-+-+-");
    EXPECT_LE(largest, 20);
    animators.update(1);
    EXPECT_EQ(screen.offset_x, 0);
    EXPECT_FALSE(animators.busy());
}

TEST_F(AnimTest, TheSameTriggerFiredTwiceBeforeAnUpdateGivesOneMove) {
    menu.set_trigger("Open");
    menu.set_trigger("Open");
    EXPECT_EQ(animators.take_fired().size(), 2u) << "both firings are recorded";
    // One update to start and four quarter seconds to finish the clip.
    for (int frame = 0; frame < 5; ++frame) animators.update(0.25);
    ASSERT_FALSE(animators.busy());
    screen.offset_x = 42;   // a second queued move would drag the screen back to 1000
    animators.update(0.25);
    EXPECT_EQ(screen.offset_x, 42);
}

TEST_F(AnimTest, TheLastTriggerFiredBeforeAnUpdateIsTheOneThatPlays) {
    menu.set_trigger("Open");
    menu.set_trigger("Close");
    animators.update(0.5);
    // The first update shows the start of the clip that won: Open would have put x at 1000, while
    // Close starts at 0, 0.
    EXPECT_EQ(screen.offset_x, 0);
    EXPECT_EQ(screen.offset_y, 0);
    animators.update(0.5);
    // Half a second into Close is half of its 2000.
    EXPECT_EQ(screen.offset_y, 1000);
}

TEST_F(AnimTest, AnAnimatorWhoseTargetWasDestroyedStillRunsItsClip) {
    engine::ui::Node root("root");
    // The animator is created while the layer still exists. Destroying and collecting the layer
    // afterwards leaves it with a reference to a node that is gone.
    auto& gone = animators.create("Gone.animator", root.add_child("layer").ref());
    gone.set_clip("Open", Clip{});
    engine::ui::destroy_children(root);
    engine::ui::collect_destroyed();
    gone.set_trigger("Open");
    // The first update starts the clip, so it has to finish within the 0.5 seconds of the other
    // two, with no target to move.
    for (int frame = 0; frame < 3; ++frame) animators.update(0.25);
    EXPECT_FALSE(animators.busy());
}

TEST(AnimEasing, ParsesTheFourNamesAndEveryCurveRunsFromZeroToOne) {
    const std::pair<const char*, Easing> names[] = {{"linear", Easing::Linear},
                                                    {"ease-in", Easing::EaseIn},
                                                    {"ease-out", Easing::EaseOut},
                                                    {"ease-in-out", Easing::EaseInOut}};
    for (const auto& [name, easing] : names) {
        EXPECT_EQ(engine::anim::parse_easing(name), easing) << name;
        // The ends are compared exactly, because a clip must start and stop on its given positions
        // without a rounding gap. Input beyond 1 stays at 1.
        EXPECT_EQ(engine::anim::ease(easing, 0), 0) << name;
        EXPECT_EQ(engine::anim::ease(easing, 1), 1) << name;
        EXPECT_EQ(engine::anim::ease(easing, 2), 1) << name << " past the end";
        float previous = 0;
        // Tenths of the way, each compared with the value before it: a curve may stand still but
        // not fall back.
        for (int step = 1; step <= 10; ++step) {
            const float value = engine::anim::ease(easing, static_cast<float>(step) / 10);
            EXPECT_GE(value, previous) << name << " goes backwards at " << step;
            previous = value;
        }
    }
    // Halfway through, ease-in has covered less than half the distance and ease-out more.
    EXPECT_LT(engine::anim::ease(Easing::EaseIn, 0.5f), 0.5f);
    EXPECT_GT(engine::anim::ease(Easing::EaseOut, 0.5f), 0.5f);
    EXPECT_EQ(engine::anim::parse_easing("bounce"), std::nullopt);
}

}   // namespace
