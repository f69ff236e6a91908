// The music arrives after the game starts: its looping clip waits for the file, then plays.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/web/late_sounds.h"
#include "tests/support/Fixture.h"

namespace {

struct Recorder final : engine::audio::Output {
    std::vector<std::string>* events;
    explicit Recorder(std::vector<std::string>* into) : events(into) {}
    void play(const engine::audio::Source& source, const std::string& clip, const std::filesystem::path&,
              bool one_shot) override {
        events->push_back(source.label() + (one_shot ? " once " : " loop ") + clip);
    }
    void stop(const engine::audio::Source& source) override { events->push_back(source.label() + " stop"); }
    void refresh(const engine::audio::Source&) override {}
};

class LateSoundsTest : public ::testing::Test {
protected:
    LateSoundsTest() : sounds_(std::make_unique<Recorder>(&events_)) {}
    void Arrive(const std::filesystem::path& file) { std::ofstream(file) << "RIFF"; }

    emblem::testing::TempFolder temp_;
    std::vector<std::string> events_;
    engine::web::LateSounds sounds_;
    engine::audio::Source music_{"music"};
    engine::audio::Source clicks_{"clicks"};
};

TEST_F(LateSoundsTest, TheLoopWaitsForItsFileAndClicksThatArePresentPlayAtOnce) {
    const auto music = temp_.path() / "music.wav", click = temp_.path() / "click1.wav";
    Arrive(click);
    sounds_.play(music_, "music", music, false);
    sounds_.play(clicks_, "click1", click, true);
    sounds_.play(clicks_, "click2", temp_.path() / "click2.wav", true);   // missing: dropped
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"clicks once click1"}));
    EXPECT_EQ(sounds_.waiting(), 1u);

    Arrive(music);
    sounds_.start_arrived();
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"clicks once click1", "music loop music"}));
    EXPECT_EQ(sounds_.waiting(), 0u);
}

TEST_F(LateSoundsTest, AStopOrAnotherLoopReplacesWhatWaited) {
    const auto music = temp_.path() / "music.wav", other = temp_.path() / "other.wav";
    sounds_.play(music_, "music", music, false);
    sounds_.stop(music_);
    Arrive(music);
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"music stop"})) << "stopped before it arrived: never starts";

    events_.clear();
    sounds_.play(music_, "other", other, false);   // waits
    sounds_.play(music_, "music", music, false);   // there: plays, and the wait is over
    Arrive(other);
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"music loop music"}));
}

}   // namespace
