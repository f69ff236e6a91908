// ParametreManager on a hand-made rig: two switch images, two audio sources, three clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/engine.h"
#include "menus/ParametreManager.h"

namespace emblem::testing {
namespace {

using engine::ui::NodeRef;

// Holds an engine with in-memory preferences and a manager wired by hand. The constructor body
// runs after all members exist, so it can use `engine` and `root` although they are declared
// further down. `engine` is declared before `settings`, so it is destroyed later and the audio
// source pointers stay valid for the manager's whole life.
class ParametreManagerTest : public ::testing::Test {
protected:
    ParametreManagerTest() {
        settings.imageSons = Image("sons-open");
        settings.imageMusique = Image("musique-open");
        settings.sonsOpen = "sons-open";
        settings.sonsMute = "sons-mute";
        settings.musiqueOpen = "musique-open";
        settings.musiqueMute = "musique-mute";
        settings.audioSourceSons = &engine.audio().create_source("sons");
        settings.audioSourceMusique = &engine.audio().create_source("musique");
        settings.click = {"click1", "click2", "click3"};
        settings.win = "win";
    }

    // Kept out of the constructor so that a test can first save a preference or empty the click
    // list and have the manager start with it.
    void Start() {
        engine.runtime().add(settings);
        engine.start();
    }

    // One of the two switches, so each case runs on both.
    struct Switch {
        // The preference key the switch saves under. The members after it are pointers to members,
        // applied to a manager with `.*`, so the same row works on `settings` and on a manager
        // local to a test.
        const char* key;
        void (ParametreManager::*change)();
        NodeRef ParametreManager::*image;
        engine::audio::Source* ParametreManager::*source;
        const char* open;
        const char* mute;
    };
    static constexpr Switch kSwitches[] = {
        {"SonIsMute", &ParametreManager::ChangeSons, &ParametreManager::imageSons, &ParametreManager::audioSourceSons,
         "sons-open", "sons-mute"},
        {"MusiqueIsMute", &ParametreManager::ChangeMusique, &ParametreManager::imageMusique,
         &ParametreManager::audioSourceMusique, "musique-open", "musique-mute"},
    };

    // What the switch shows, saves and does to its source: muted or on.
    void ExpectState(const Switch& which, bool muted, std::int32_t saved) {
        // Image, source and store are checked together because a press has to change all three;
        // any one of them could lag behind the others.
        EXPECT_EQ((settings.*which.image)->image->sprite, muted ? which.mute : which.open) << which.key;
        EXPECT_EQ((settings.*which.source)->mute, muted) << which.key;
        EXPECT_EQ(engine.prefs().get_int(which.key), saved) << which.key;
    }

    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    engine::ui::Node root{"root"};
    ParametreManager settings;

private:
    NodeRef Image(const std::string& sprite) {
        engine::ui::Node& node = root.add_child(sprite);
        node.image.emplace().sprite = sprite;
        return node.ref();
    }
};

TEST_F(ParametreManagerTest, FirstLaunchIsOnAndEachPressTogglesAndSaves) {
    Start();
    for (const Switch& which : kSwitches) {
        // Comparing addresses works because `which` is a reference into kSwitches; a copy in the
        // loop would never equal the first element.
        const Switch& other = &which == &kSwitches[0] ? kSwitches[1] : kSwitches[0];
        ExpectState(which, false, 0);

        (settings.*which.change)();
        ExpectState(which, true, 1);
        EXPECT_FALSE((settings.*other.source)->mute) << "the switches are independent";

        (settings.*which.change)();
        ExpectState(which, false, 0);
    }
}

TEST_F(ParametreManagerTest, OnlyASavedOneIsAppliedAsMuteBeforeTheFirstFrame) {
    struct Case {
        std::int32_t saved;
        bool muted;
    };
    // 2 and -1 are there to show that only exactly 1 mutes; a test for "not zero" would fail on
    // both.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
        for (const Switch& which : kSwitches) {
            SCOPED_TRACE(std::string(which.key) + " saved " + std::to_string(c.saved));
            // Each pass gets its own engine and manager, so nothing saved in one pass reaches the
            // next. The image node and the source are still the fixture's, which is why they are
            // put back to open and unmuted before the start.
            engine::Engine own(std::make_unique<engine::MemoryPrefs>());
            ParametreManager fresh;
            fresh.*which.image = settings.*which.image;
            fresh.*which.source = settings.*which.source;
            fresh.sonsOpen = settings.sonsOpen, fresh.sonsMute = settings.sonsMute;
            fresh.musiqueOpen = settings.musiqueOpen, fresh.musiqueMute = settings.musiqueMute;
            (fresh.*which.image)->image->sprite = which.open;
            (fresh.*which.source)->mute = false;
            // Saved before start(), since the point is that starting alone applies it; no frame is
            // run before the checks.
            own.prefs().set_int(which.key, c.saved);
            own.runtime().add(fresh);
            own.start();

            EXPECT_EQ((fresh.*which.image)->image->sprite, c.muted ? which.mute : which.open);
            EXPECT_EQ((fresh.*which.source)->mute, c.muted);

            (fresh.*which.change)();
            // A saved 1 starts muted, so one press writes 0. Saved 0, 2 and -1 all start as on, so
            // one press writes 1.
            EXPECT_EQ(own.prefs().get_int(which.key), c.muted ? 0 : 1);
            EXPECT_EQ((fresh.*which.source)->mute, !c.muted);
        }
    }
}

TEST_F(ParametreManagerTest, ASwitchReadsTheStoreEachTime) {
    Start();
    settings.ChangeSons();
    engine.prefs().set_int("SonIsMute", 0);   // changed behind the switch's back
    // The first press saved 1 and the store was then set back to 0, so this press reads 0 and
    // mutes again. A switch toggling its own remembered state would end at on and 0.
    settings.ChangeSons();
    ExpectState(kSwitches[0], true, 1);
}

TEST_F(ParametreManagerTest, MutedSoundsStillSetTheVolumeAndStartTheirClips) {
    engine.prefs().set_int("SonIsMute", 1);
    Start();
    // The mute flag is separate from volume and from starting a clip, so the checks below expect
    // both to change while `mute` stays true.
    engine::audio::Source& sons = *settings.audioSourceSons;
    ASSERT_TRUE(sons.mute);

    settings.PlayWin();
    EXPECT_FLOAT_EQ(sons.volume, 0.6f);
    EXPECT_EQ(sons.take_started(), std::vector<std::string>{"win"});

    settings.PlayClick();
    EXPECT_FLOAT_EQ(sons.volume, 1.0f);
    // Holds one clip only, because the earlier take_started() already removed "win" from the list.
    const std::vector<std::string> started = sons.take_started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(std::find(settings.click.begin(), settings.click.end(), started[0]), settings.click.end());
    EXPECT_TRUE(sons.mute);
    EXPECT_TRUE(settings.audioSourceMusique->take_started().empty());
}

TEST_F(ParametreManagerTest, TheWinVolumeStaysUntilTheNextClick) {
    Start();
    settings.PlayWin();
    // Runs thirty frames to show that the volume does not drift back with time; the next PlayClick
    // is what restores it.
    for (int frame = 0; frame < 30; ++frame) engine.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_FLOAT_EQ(settings.audioSourceSons->volume, 0.6f);
    settings.PlayClick();
    EXPECT_FLOAT_EQ(settings.audioSourceSons->volume, 1.0f);
}

TEST_F(ParametreManagerTest, ClicksAreDrawnFromTheWholeList) {
    Start();
    // A fixed seed keeps the draws the same from run to run, so the counts below cannot fail by
    // chance now and then.
    engine.device().seed_random(11);
    std::map<std::string, int> counts;
    for (int i = 0; i < 300; ++i) settings.PlayClick();
    for (const std::string& clip : settings.audioSourceSons->take_started()) ++counts[clip];
    EXPECT_EQ(counts.size(), 3u);
    for (const auto& [clip, count] : counts) {
        EXPECT_NE(std::find(settings.click.begin(), settings.click.end(), clip), settings.click.end()) << clip;
        // With 300 draws over three clips the standard deviation is about 8, so 60 lies almost
        // five deviations below 100. An even draw passes with room to spare, and one that neglects
        // a clip does not.
        EXPECT_GT(count, 60) << clip;   // 100 expected each
    }
}

TEST_F(ParametreManagerTest, AnEmptyClickListPlaysNothingAndWarns) {
    settings.click.clear();
    Start();
    // Throws away whatever the start logged, so the single line expected below can only come from
    // PlayClick.
    engine.log().take_unread();
    settings.PlayClick();
    EXPECT_TRUE(settings.audioSourceSons->take_started().empty());
    const std::vector<engine::LogLine> lines = engine.log().take_unread();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Warning);
}

}   // namespace
}   // namespace emblem::testing
