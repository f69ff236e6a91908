// The music arrives after the game starts: its looping clip waits for the file, then plays;
// the fetch that brings it is tried again when no answer came, and a bad answer is never kept.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/web/late_sounds.h"
#include "tests/support/Fixture.h"

namespace {

// Turns each call into one line such as "music loop music" or "clicks once click1", so a test
// compares order and content in one go. The list belongs to the fixture and must outlive the
// recorder.
struct Recorder final : engine::audio::Output {
    std::vector<std::string>* events;
    explicit Recorder(std::vector<std::string>* into) : events(into) {}
    void play(const engine::audio::Source& source, const std::string& clip, const std::filesystem::path&,
              bool one_shot) override {
        events->push_back(source.label() + (one_shot ? " once " : " loop ") + clip);
    }
    void stop(const engine::audio::Source& source) override { events->push_back(source.label() + " stop"); }
    // Left out of the list, so refreshes don't disturb the exact comparisons.
    void refresh(const engine::audio::Source&) override {}
};

// `events_` is declared before `sounds_`, so the list exists when the recorder gets its address
// and is still there when the recorder goes.
class LateSoundsTest : public ::testing::Test {
protected:
    LateSoundsTest() : sounds_(std::make_unique<Recorder>(&events_)) {}
    // The temporary stream closes at once, so the file is there in full for the next call.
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
    // The file is missing, so the loop is put on hold and nothing reaches the output yet.
    sounds_.play(music_, "music", music, false);
    sounds_.play(clicks_, "click1", click, true);
    sounds_.play(clicks_, "click2", temp_.path() / "click2.wav", true);   // missing: dropped
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"clicks once click1"}));
    // Only the loop waits. A click heard long after its tap would be out of place, so the missing
    // one isn't queued.
    EXPECT_EQ(sounds_.waiting(), 1u);

    Arrive(music);
    sounds_.start_arrived();
    // The second call must add nothing: a loop that has started is no longer waiting and would
    // otherwise start over.
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"clicks once click1", "music loop music"}));
    EXPECT_EQ(sounds_.waiting(), 0u);
}

TEST_F(LateSoundsTest, AStopOrAnotherLoopReplacesWhatWaited) {
    const auto music = temp_.path() / "music.wav", other = temp_.path() / "other.wav";
    sounds_.play(music_, "music", music, false);
    // The stop still goes through to the output, although nothing was playing, and it also cancels
    // the wait.
    sounds_.stop(music_);
    Arrive(music);
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"music stop"})) << "stopped before it arrived: never starts";

    events_.clear();
    // From here music.wav exists and other.wav does not. The second play() takes the source over,
    // so the arrival of other.wav must not cut into the music.
    sounds_.play(music_, "other", other, false);   // waits
    sounds_.play(music_, "music", music, false);   // there: plays, and the wait is over
    Arrive(other);
    sounds_.start_arrived();
    EXPECT_EQ(events_, (std::vector<std::string>{"music loop music"}));
}

class LateMusicTest : public ::testing::Test {
protected:
    // The folder for the download has to exist. One test below removes it again to make the
    // writing fail.
    LateMusicTest() { std::filesystem::create_directories(temp_.path() / "sounds"); }

    // The fetch function given here only stores the address and the callback, so a fetch stays
    // open until the test calls Answer(). "RIFF" is how a good file must begin, and 5.0 is the
    // number of seconds before a fetch without an answer is tried again.
    std::unique_ptr<engine::web::LateMusic> Music() {
        return std::make_unique<engine::web::LateMusic>(
            log_, temp_.path(), "sounds/music.wav", "RIFF",
            [this](const std::string& url, std::function<void(engine::web::Fetched)> done) {
                urls_.push_back(url);
                answers_.push_back(std::move(done));
            },
            5.0);
    }
    // Answers the newest open fetch, so there must be one. The callback leaves the list before it
    // runs, which means an empty `answers_` afterwards shows that no new fetch was made.
    void Answer(int status, std::string bytes) {
        auto done = std::move(answers_.back());
        answers_.pop_back();
        done({status, std::move(bytes)});
    }
    std::string Warnings() {
        std::string text;
        for (const auto& line : log_.take_unread()) {
            if (line.level == engine::LogLevel::Warning) text += line.text + "\n";
        }
        return text;
    }
    std::filesystem::path File() const { return temp_.path() / "sounds" / "music.wav"; }

    emblem::testing::TempFolder temp_;
    engine::Log log_;
    std::vector<std::string> urls_;
    std::vector<std::function<void(engine::web::Fetched)>> answers_;
};

TEST_F(LateMusicTest, NoAnswerIsAskedAgainLaterAndTheMusicArrivesWhole) {
    auto music = Music();
    EXPECT_EQ(music->describe(0), "not-asked waiting 0");
    music->frame(0);
    // The first fetch is still open, so this frame must not start another.
    music->frame(1);
    EXPECT_EQ(urls_, (std::vector<std::string>{"sounds/music.wav"})) << "one fetch at a time";
    EXPECT_EQ(music->describe(1), "fetching waiting 1");

    Answer(0, "");   // no answer, after the frame at 1 s
    // An answer carries no time of its own, so the wait counts from the last frame, at 1 s. The
    // next try is due at 1 + 5 = 6 s: the frame at 5.9 is too early and the one at 6 asks.
    EXPECT_EQ(music->describe(1), "not-asked waiting 1");
    music->frame(5.9);
    EXPECT_EQ(urls_.size(), 1u);
    music->frame(6);
    ASSERT_EQ(urls_.size(), 2u) << "asked again 5 s later";

    Answer(200, "RIFF and the rest");
    EXPECT_EQ(music->state(), engine::web::LateMusic::State::Arrived);
    std::ostringstream bytes;
    bytes << std::ifstream(File(), std::ios::binary).rdbuf();
    EXPECT_EQ(bytes.str(), "RIFF and the rest");
    // The bytes go to a ".partial" file that is renamed once complete, so no half-written music is
    // seen under the real name.
    EXPECT_FALSE(std::filesystem::exists(File().string() + ".partial"));
    // Long after the retry delay, to show that a file that has arrived is not fetched again.
    music->frame(100);
    EXPECT_EQ(urls_.size(), 2u);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(LateMusicTest, ABadAnswerIsNeverKept) {
    struct Case {
        int status;
        std::string bytes;
        std::string warning;
    };
    // Each case breaks one condition or both: 404 has the right first bytes but the wrong status,
    // 200 has the right status but a web page as content, and 302 has neither.
    const Case cases[] = {
        {404, "RIFF", "the music (sounds/music.wav) did not come: HTTP 404\n"},
        {200, "<html>not found</html>", "the music (sounds/music.wav) did not come: HTTP 200\n"},
        {302, "", "the music (sounds/music.wav) did not come: HTTP 302\n"},
    };
    for (const Case& c : cases) {
        auto music = Music();
        music->frame(0);
        Answer(c.status, c.bytes);
        EXPECT_EQ(music->describe(0), "failed waiting 0") << c.status;
        EXPECT_EQ(Warnings(), c.warning);
        // Status 0 means no answer and is tried again, but a bad answer is final. At 100 s a retry
        // would be long overdue, and still none is made.
        music->frame(100);
        EXPECT_TRUE(answers_.empty()) << "a failed fetch is not tried again";
        EXPECT_FALSE(std::filesystem::exists(File()));
    }
}

TEST_F(LateMusicTest, AFileThatCannotBeWrittenFailsAndLeavesNothingBehind) {
    // The place taken by a folder: written beside it, then the rename fails.
    std::filesystem::create_directories(File());
    auto music = Music();
    music->frame(0);
    Answer(200, "RIFF");
    EXPECT_EQ(music->state(), engine::web::LateMusic::State::Failed);
    EXPECT_NE(Warnings().find("could not be written"), std::string::npos);
    // The rename failed after the bytes were written, so the partial file has to be cleaned up.
    EXPECT_FALSE(std::filesystem::exists(File().string() + ".partial"));

    // No folder to write in.
    std::filesystem::remove_all(temp_.path() / "sounds");
    // A new object is needed because the first one has failed for good. This time the partial file
    // can't even be opened.
    music = Music();
    music->frame(0);
    Answer(200, "RIFF");
    EXPECT_EQ(music->state(), engine::web::LateMusic::State::Failed);
    EXPECT_NE(Warnings().find("could not be written"), std::string::npos);
}

TEST_F(LateMusicTest, AnAnswerAfterTheGameIsGoneIsDropped) {
    // The object is a temporary and is gone at the end of this line, while its callback lives on
    // in `answers_`. Calling it must neither touch the dead object nor write the file.
    Music()->frame(0);
    Answer(200, "RIFF");
    EXPECT_FALSE(std::filesystem::exists(File()));
}

}   // namespace
