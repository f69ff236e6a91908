// Sound through SDL_mixer, played into SDL's dummy audio driver (set by the test run).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <thread>

#include "engine/engine.h"
#include "engine/sdl/mixer_output.h"
#include "tests/support/Fixture.h"

namespace {

using engine::sdl::mixer_volume;

// Half a second of a quiet 440 Hz square wave: 16-bit mono PCM at 22050 Hz.
void WriteWav(const std::filesystem::path& file) {
    // Half a second is 22050 / 2 = 11025 samples, and at two bytes each that makes 22050 bytes of
    // sound.
    const std::uint32_t rate = 22050, samples = rate / 2, bytes = samples * 2;
    std::ofstream out(file, std::ios::binary);
    // The numbers are written as they lie in memory, which gives the low byte first that RIFF asks
    // for on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of remaining header plus
    // the samples.
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8);
    // In order: a format block of 16 bytes, PCM, one channel, samples per second, bytes per
    // second, 2 bytes per sample frame, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out.write("data", 4), u32(bytes);
    // The sign changes after each run of 25 samples, so a full wave takes 50 and the tone is 22050
    // / 50 = 441 Hz.
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i / 25) % 2 ? 2000 : -2000));
}

TEST(MixerVolume, ScalesZeroToOneOntoTheMixersRangeAndMutesToZero) {
    struct Case {
        bool mute;
        float volume;
        int expected;
    };
    // 0.6 * 128 is 76.8 and must give 77, so the result is rounded, not cut off. Volumes of 2 and
    // -1 are held to the ends of the range, and mute wins over a full volume.
    const Case cases[] = {{false, 1, 128}, {false, 0.5f, 64}, {false, 0.6f, 77}, {false, 0, 0},
                          {true, 1, 0},    {false, 2, 128},   {false, -1, 0}};
    for (const Case& c : cases) {
        engine::audio::Source source("Sons");
        source.mute = c.mute;
        source.volume = c.volume;
        EXPECT_EQ(mixer_volume(source), c.expected) << "mute " << c.mute << " volume " << c.volume;
    }
}

class MixerOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWav(temp_.path() / "click.wav");
        engine_.audio().register_clip("click", temp_.path() / "click.wav");
        auto output = engine::sdl::try_open_mixer_output();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can count on
        // an open device.
        ASSERT_TRUE(output) << output.error();
        engine_.audio().set_output(output.release());
        engine_.start();   // frames run only on a started engine
    }

    emblem::testing::TempFolder temp_;
    // Members are destroyed in reverse order, so the engine goes before the folder that holds the
    // clip it was given.
    engine::Engine engine_{std::make_unique<engine::MemoryPrefs>()};
};

TEST_F(MixerOutputTest, OneShotsOverlapOnChannelsOfTheirOwn) {
    auto& sounds = engine_.audio().create_source("Sons");
    sounds.volume = 0.5f;
    sounds.play_one_shot("click");
    sounds.play_one_shot("click");
    // With -1, Mix_Playing counts the playing channels. The clip lasts half a second, so both
    // shots are still sounding at this point.
    EXPECT_EQ(Mix_Playing(-1), 2);
    // A volume of -1 asks for the current value without changing it; 0.5 * 128 = 64.
    for (int channel = 0; channel < 2; ++channel) EXPECT_EQ(Mix_Volume(channel, -1), 64);
}

TEST_F(MixerOutputTest, MutingASourceSilencesWhatItPlaysAtTheNextFrame) {
    auto& sounds = engine_.audio().create_source("Sons");
    auto& other = engine_.audio().create_source("Musique");
    sounds.play_one_shot("click");
    other.play_one_shot("click");
    sounds.mute = true;
    // `mute` is a plain field, so setting it tells the mixer nothing; the frame is what carries
    // the new value to the channels.
    engine_.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(Mix_Volume(0, -1), 0);
    // The sources played in this order on an idle mixer, so "Sons" has channel 0 and "Musique" has
    // channel 1.
    EXPECT_EQ(Mix_Volume(1, -1), 128) << "another source keeps its volume";
    sounds.mute = false;
    engine_.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(Mix_Volume(0, -1), 128);
}

TEST_F(MixerOutputTest, TheMusicSourceLoopsItsClipOnTheMusicChannelUntilStopped) {
    auto& music = engine_.audio().create_source("Musique");
    music.loop = true;
    music.clip = "click";
    music.volume = 0.25f;
    music.play();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_Playing(-1), 0) << "music is not a one-shot channel";
    // 0.25 * 128 = 32. SDL_mixer keeps the music volume apart from the channel volumes, so it has
    // its own query.
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    music.mute = true;
    engine_.run_frame(engine::Engine::kVirtualFrame);
    EXPECT_EQ(Mix_VolumeMusic(-1), 0);
    music.stop();
    // No frame runs between the stop and this check, so stopping acts at once, unlike muting.
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST(MixerOutputWithoutDevice, TheGameRunsSilentAfterOneLine) {
    const char* before = SDL_getenv("SDL_AUDIODRIVER");
    // The value is copied before the variable is changed, since the pointer from SDL_getenv may
    // not survive SDL_setenv. An unset variable gives a null pointer, which is stored as an empty
    // string.
    const std::string saved = before ? before : "";
    SDL_setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    engine::Engine engine(std::make_unique<engine::MemoryPrefs>());
    ::testing::internal::CaptureStderr();
    const bool installed = engine::sdl::install_mixer_output(engine);
    const std::string said = ::testing::internal::GetCapturedStderr();
    SDL_setenv("SDL_AUDIODRIVER", saved.c_str(), 1);

    EXPECT_FALSE(installed);
    EXPECT_EQ(engine.audio().output(), nullptr);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no audio device"), std::string::npos) << said;
    auto& sounds = engine.audio().create_source("Sons");
    sounds.play_one_shot("click");   // recorded, and nothing breaks
    // The source itself keeps the list of started clips, so it is filled even though no output is
    // installed.
    EXPECT_EQ(sounds.take_started(), (std::vector<std::string>{"click"}));
}

// The audio device opened after the first frame: what the game asked for before is kept.
class SoundOpenerTest : public ::testing::Test {
protected:
    // Unlike the fixture above, this one leaves the device closed and the output unset; each test
    // creates its own opener.
    void SetUp() override {
        WriteWav(temp_.path() / "click.wav");
        engine_.audio().register_clip("click", temp_.path() / "click.wav");
        sounds_ = &engine_.audio().create_source("Sons");
        music_ = &engine_.audio().create_source("Musique");
        music_->loop = true;
        engine_.start();   // frames run only on a started engine
        music_->clip = "click";
    }

    // Opens the device `delay` seconds (of the test's clock) after the sounds were asked for,
    // then runs the frame that takes the device over.
    void OpenAfter(engine::sdl::SoundOpener& opener, double delay) {
        // The opener reads its time from `now_`, so moving it on ages the waiting sounds without a
        // real delay.
        now_ += delay;
        opener.start();
        // The device is opened on another thread. Without this wait the frame below could run
        // before there is an answer to take over.
        opener.wait();
        engine_.run_frame(engine::Engine::kVirtualFrame);
    }

    emblem::testing::TempFolder temp_;
    engine::Engine engine_{std::make_unique<engine::MemoryPrefs>()};
    engine::audio::Source* sounds_ = nullptr;
    engine::audio::Source* music_ = nullptr;
    double now_ = 100;
};

TEST_F(SoundOpenerTest, SoundsAskedForBeforeTheDeviceOpensPlayOnceItDoesUnlessTheyAreStale) {
    struct Case {
        double delay;
        int clicks_heard;
    };
    // The two delays lie on either side of kLateSoundLimit: after 0.2 seconds both clicks are
    // still played, and 0.1 past the limit neither is.
    for (const Case& c : {Case{0.2, 2}, Case{engine::sdl::kLateSoundLimit + 0.1, 0}}) {
        engine::sdl::SoundOpener opener(engine_, [this] { return now_; });
        sounds_->play_one_shot("click");
        sounds_->play_one_shot("click");
        music_->play();
        // Mix_QuerySpec returns how many times the device has been opened, so 0 means closed.
        EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "nothing is open yet";
        OpenAfter(opener, c.delay);
        EXPECT_EQ(Mix_Playing(-1), c.clicks_heard) << "asked for " << c.delay << " s before";
        EXPECT_EQ(Mix_PlayingMusic(), 1) << "the music loop starts however late";
        sounds_->play_one_shot("click");
        // The new click is heard in both cases, giving 3 and then 1: the age limit concerns sounds
        // that waited, not those played on an open device.
        EXPECT_EQ(Mix_Playing(-1), c.clicks_heard + 1) << "then sound goes straight to the device";
        engine_.audio().set_output(nullptr);   // closes the device for the next case
    }
}

// Closing the game never waits for the sound device: an opener still trying is left to end on
// its own, and the game can end under it.
TEST_F(SoundOpenerTest, ItsEndNeverWaitsForADeviceStillOpening) {
    std::promise<void> device_answers;
    // A shared_future can be copied into the opening function, so the opener's thread keeps its
    // own hold on the state it waits for.
    std::shared_future<void> answered = device_answers.get_future().share();
    auto opener = std::make_unique<engine::sdl::SoundOpener>(
        engine_, [this] { return now_; },
        [answered]() -> engine::Result<std::unique_ptr<engine::audio::Output>> {
            answered.wait();
            return engine::Error{"no device"};
        });
    opener->start();
    // The opening function blocks until the promise is kept, so the opener is certain to be still
    // opening here.
    EXPECT_TRUE(opener->opening());
    std::atomic<bool> ended = false;
    // The opener is destroyed on a thread of its own, so if its end did wait for the device, the
    // test would fail at the time limit instead of hanging.
    std::thread closing([&] {
        opener.reset();
        ended = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ended) << "the opener's end waited for the device";
    // This has to come after the check above, or an end that waits would pass unnoticed, and
    // before the join, which would otherwise never return if the end were waiting.
    device_answers.set_value();   // the device answers at last: the opener's thread ends on its own
    closing.join();
    // What it found still reaches the game, which then plays silent.
    ::testing::internal::CaptureStderr();
    const auto answer_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The words in brackets are the Error text returned by the opening function above, so a match
    // shows that its own answer came through.
    auto silent = [&] {
        for (const auto& line : engine_.log().unread())
            if (line.text.find("no audio device (no device)") != std::string::npos) return true;
        return false;
    };
    // The opener's thread finishes at a moment the test cannot know, so frames are run until the
    // line turns up in the log or ten seconds have passed.
    while (!silent() && std::chrono::steady_clock::now() < answer_limit) {
        sounds_->play_one_shot("click");
        engine_.run_frame(engine::Engine::kVirtualFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no audio device (no device)"), std::string::npos);
}

TEST_F(SoundOpenerTest, WhatWasStoppedBeforeTheDeviceOpensStaysSilent) {
    engine::sdl::SoundOpener opener(engine_, [this] { return now_; });
    music_->mute = true;
    music_->play();
    sounds_->play_one_shot("click");
    music_->stop();
    // The click asked for alongside the music is still played, so the silence of the music comes
    // from its stop and not from an opener that forgot everything.
    OpenAfter(opener, 0.1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(Mix_Playing(-1), 1);
    engine_.audio().set_output(nullptr);
}

TEST_F(SoundOpenerTest, WithoutADeviceOneLineSaysSoAndNoLibraryChattersOnStandardError) {
    // ALSA without a sound card prints its own lines: they go to the game's log instead.
    for (const char* driver : {"no-such-driver", "alsa"}) {
        const char* before = SDL_getenv("SDL_AUDIODRIVER");
        const std::string saved = before ? before : "";
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
        ::testing::internal::CaptureStderr();
        {
            // With no clock or opening function passed in, this opener uses its defaults and
            // really tries the driver named in the environment.
            engine::sdl::SoundOpener opener(engine_);
            sounds_->play_one_shot("click");
            opener.start();
            opener.wait();
            engine_.run_frame(engine::Engine::kVirtualFrame);
            // A second frame would show up a message that is repeated per frame, as the check
            // below allows one line only.
            engine_.run_frame(engine::Engine::kVirtualFrame);
        }
        // The capture ends after the inner block, so anything printed while the opener is
        // destroyed is counted too.
        const std::string said = ::testing::internal::GetCapturedStderr();
        SDL_setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
        EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
        // Whether "alsa" opens depends on the machine, so both outcomes are accepted: an open
        // device must leave standard error empty, a failed one must give exactly one line.
        if (engine_.audio().output() && Mix_QuerySpec(nullptr, nullptr, nullptr)) {
            EXPECT_EQ(said, "") << driver << " opened";   // a machine with a sound card
        } else {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find("no audio device"), std::string::npos) << said;
        }
        engine_.audio().set_output(nullptr);
    }
}

}   // namespace

namespace {

// The long sounds as the build encodes them (data/CMakeLists.txt): Ogg Vorbis that SDL_mixer
// reads, as a clip and as music, with the length of the sound synthesised.
TEST_F(MixerOutputTest, TheLongSoundsAreOggVorbisThatTheMixerReads) {
    struct Case {
        const char* file;
        double shortest, longest;   // seconds
    };
    // The music has to last 16 seconds to within 0.1, while the win sound has a wider range.
    const Case cases[] = {{"win.ogg", 0.8, 1.5}, {"music.ogg", 15.9, 16.1}};
    for (const Case& c : cases) {
        const auto file = std::filesystem::path(EMBLEM_GENERATED_DATA_DIR) / "sounds" / c.file;
        std::ifstream in(file, std::ios::binary);
        // The array starts as zeros, so a file that cannot be read fails the comparison below. It
        // has no terminating null, which is why the string is built with a length of 4.
        char magic[4] = {};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), "OggS") << file;
        Mix_Music* music = Mix_LoadMUS(file.c_str());
        ASSERT_NE(music, nullptr) << file << ": " << Mix_GetError();
        EXPECT_EQ(Mix_GetMusicType(music), MUS_OGG) << file;
        // SDL_mixer returns -1 when it cannot tell the length, which fails the lower bound.
        const double seconds = Mix_MusicDuration(music);
        EXPECT_GE(seconds, c.shortest) << file;
        EXPECT_LE(seconds, c.longest) << file;
        Mix_FreeMusic(music);
        // Despite its name, Mix_LoadWAV reads other formats too. It converts the sound to the open
        // device's format, so it needs the device that this fixture opens.
        Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
        ASSERT_NE(chunk, nullptr) << file << ": " << Mix_GetError();
        Mix_FreeChunk(chunk);
    }
}

}   // namespace
