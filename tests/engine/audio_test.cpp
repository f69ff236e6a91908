// Audio state and what reaches the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio.h"

namespace {

// Kept apart from the output because the audio object takes ownership of that, while the test
// still has to read the lines.
struct Calls {
    std::vector<std::string> lines;
};

class RecordingOutput : public engine::audio::Output {
public:
    explicit RecordingOutput(Calls& calls) : calls_(calls) {}
    // The last word reflects the one_shot argument and not the source's loop flag, so a plain
    // play() is written as "loop" whatever that flag says.
    void play(const engine::audio::Source& source, const std::string& clip, const std::filesystem::path& file,
              bool one_shot) override {
        calls_.lines.push_back("play " + source.label() + " " + clip + " " + file.string() +
                               (one_shot ? " once" : " loop"));
    }
    void stop(const engine::audio::Source& source) override { calls_.lines.push_back("stop " + source.label()); }
    void refresh(const engine::audio::Source& source) override {
        calls_.lines.push_back("refresh " + source.label() + (source.mute ? " muted" : ""));
    }

private:
    // Not owned: the record must outlive the output that writes to it.
    Calls& calls_;
};

struct AudioTest : ::testing::Test {
    // Declared before audio and so destroyed after it, which keeps the output's reference valid
    // for as long as audio holds the output.
    Calls calls;
    engine::audio::Audio audio;
    // The order of creation matters: the update test expects effects to be refreshed before music.
    engine::audio::Source& effects = audio.create_source("effects");
    engine::audio::Source& music = audio.create_source("music");
    void SetUp() override {
        audio.register_clip("click", "sounds/click.wav");
        audio.register_clip("theme", "sounds/theme.ogg");
        audio.set_output(std::make_unique<RecordingOutput>(calls));
    }
};

TEST_F(AudioTest, OneShotsAndLoopsReachTheOutputWithTheirFiles) {
    effects.play_one_shot("click");
    // play() takes its clip from this field, whereas play_one_shot gets the name as an argument
    // and leaves the field alone here.
    music.clip = "theme";
    music.loop = true;
    music.play();
    EXPECT_TRUE(music.playing());
    music.stop();
    EXPECT_FALSE(music.playing());

    EXPECT_EQ(calls.lines, (std::vector<std::string>{"play effects click sounds/click.wav once",
                                                     "play music theme sounds/theme.ogg loop", "stop music"}));
    // Each source keeps its own record of started clips, separate from what reached the output;
    // taking it empties it.
    EXPECT_EQ(effects.take_started(), (std::vector<std::string>{"click"}));
    EXPECT_EQ(music.take_started(), (std::vector<std::string>{"theme"}));
    EXPECT_TRUE(music.take_started().empty());
}

TEST_F(AudioTest, AClipWithoutAFileIsRecordedButNothingPlays) {
    // No file was registered under this name, so the start is recorded at the source but the
    // output is not called.
    effects.play_one_shot("missing");
    EXPECT_TRUE(calls.lines.empty());
    EXPECT_EQ(effects.take_started(), (std::vector<std::string>{"missing"}));
}

TEST_F(AudioTest, UpdateRefreshesEverySourceMutedOnesIncluded) {
    // Muting does not remove a source from the update; the output is told and sees the flag.
    effects.mute = true;
    audio.update();
    EXPECT_EQ(calls.lines, (std::vector<std::string>{"refresh effects muted", "refresh music"}));
}

TEST(AudioSilent, WithoutAnOutputSourcesKeepTheirState) {
    // A separate object without set_output, since the fixture installs an output before each of
    // its tests.
    engine::audio::Audio audio;
    engine::audio::Source& effects = audio.create_source("effects");
    audio.register_clip("click", "click.wav");
    effects.play_one_shot("click");
    audio.update();
    EXPECT_EQ(effects.take_started(), (std::vector<std::string>{"click"}));
    EXPECT_EQ(audio.output(), nullptr);
}

}   // namespace
