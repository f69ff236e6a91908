// The engine's frame: the end-of-frame services in their order, and the commit on exit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

using Journal = std::vector<std::string>;

// A store whose commit notes what the frame looked like when it ran.
class WatchingPrefs : public engine::Prefs {
public:
    // The journal is held by reference and must outlive the engine, which commits once more when
    // it is destroyed. An empty describe leaves the line as plain "commit".
    WatchingPrefs(Journal& journal, std::function<std::string()> describe, bool fail)
        : journal_(journal), describe_(std::move(describe)), fail_(fail) {}
    std::int32_t get_int(std::string_view) const override { return 0; }
    void set_int(std::string_view, std::int32_t) override {}
    // The line is written before the outcome is decided, so a failed attempt is counted in the
    // journal too.
    engine::Status commit() override {
        std::string line = "commit";
        if (describe_) {
            line += ' ';
            line += describe_();
        }
        journal_.push_back(line);
        if (fail_) return engine::Error{"cannot save preferences: disk full"};
        return {};
    }

private:
    Journal& journal_;
    std::function<std::string()> describe_;
    bool fail_;
};

// Reads the watched node's offset at the moment of the refresh, so the journal shows whether the
// animators had already moved the node in that frame.
class RefreshOutput : public engine::audio::Output {
public:
    RefreshOutput(Journal& journal, const engine::ui::Node& watched) : journal_(journal), watched_(watched) {}
    void play(const engine::audio::Source&, const std::string&, const std::filesystem::path&, bool) override {}
    void stop(const engine::audio::Source&) override {}
    void refresh(const engine::audio::Source&) override {
        journal_.push_back("audio refresh, offset " + std::to_string(static_cast<int>(watched_.offset_x)));
    }

private:
    Journal& journal_;
    const engine::ui::Node& watched_;
};

// Notes when the object whose handler holds it is finally freed.
struct FreedNote {
    // Null until the test sets it, and a note that goes while it is still null writes nothing.
    Journal* journal = nullptr;
    ~FreedNote() {
        if (journal) journal->push_back("freed");
    }
};

// Lets a test supply the body of a frame as a function, and swap or clear it between frames.
class Stepper : public engine::SceneObject {
public:
    std::function<void()> each_frame;
    void on_frame() override {
        if (each_frame) each_frame();
    }
};

TEST(EngineFrame, EndOfFrameServicesRunAnimatorsAudioFreeingCommitThenReleaseTheBackKey) {
    Journal journal;
    engine::ui::Node root("root");
    // The store has to exist before the engine that owns it, yet its description asks that engine
    // for the back key. The lambda therefore captures this pointer by reference, and it must be
    // set before the first commit.
    engine::Engine* running = nullptr;
    auto prefs = std::make_unique<WatchingPrefs>(
        journal, [&] { return std::string("back key ") + (running->device().back_key_released() ? "down" : "up"); },
        false);
    engine::Engine engine(std::move(prefs));
    running = &engine;

    engine::ui::Node& screen = root.add_child("screen");
    auto& animator = engine.animators().create("Menu.animator", screen.ref());
    // The clip moves the horizontal offset from 100 to 200 in one second, so the offset tells how
    // much time the animator was given.
    animator.set_clip("Open", engine::anim::Clip{100, 0, 200, 0, 1.0f, engine::anim::Easing::Linear});
    engine.audio().create_source("music");
    engine.audio().set_output(std::make_unique<RefreshOutput>(journal, screen));

    Stepper stepper;
    stepper.each_frame = [&] {
        journal.push_back("frame");
        // The key is released inside the frame, so the commit at its end must still see it down,
        // and only afterwards is it cleared.
        engine.device().release_back_key();
        animator.set_trigger("Open");
        engine::ui::Node& doomed = root.add_child("doomed");
        auto note = std::make_shared<FreedNote>();
        note->journal = &journal;
        // The handler keeps a copy of the shared pointer. After the reset below it is the only
        // owner, so "freed" is written when the node's memory really goes, not when destroy is
        // called.
        doomed.button = engine::ui::Button{true, {[note] {}}};
        note.reset();
        engine::ui::destroy(doomed);
    };
    engine.runtime().add(stepper);
    engine.start();
    animator.update(0);   // an update before the frame must not eat the frame's trigger
    engine.run_frame(0.5);

    // The offset 100 is the clip's start, so the animators ran before the audio. The node was
    // destroyed during "frame" but freed only after the refresh, and the commit came last.
    EXPECT_EQ(journal, (Journal{"frame", "audio refresh, offset 100", "freed", "commit back key down"}));
    EXPECT_FALSE(engine.device().back_key_released());

    // The animator is given the frame's own duration: half of a one-second clip.
    stepper.each_frame = nullptr;
    // The previous frame only started the clip. This one advances it by 0.5 s, and 100 + 0.5 *
    // (200 - 100) gives 150.
    engine.run_frame(0.5);
    EXPECT_EQ(screen.offset_x, 150);
}

TEST(EngineFrame, AStoreThatCannotBeWrittenIsLoggedOnceNotEveryFrame) {
    Journal journal;
    // The null description becomes an empty function, which commit skips.
    engine::Engine engine(std::make_unique<WatchingPrefs>(journal, nullptr, true));
    engine.start();
    for (int i = 0; i < 3; ++i) engine.run_frame(engine::Engine::kVirtualFrame);

    const auto lines = engine.log().take_unread();
    // Three frames fail with the same message but leave one line. The assertion stops the test
    // here because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    EXPECT_EQ(lines[0].text, "cannot save preferences: disk full");
    EXPECT_EQ(journal.size(), 3u) << "the commit is still tried every frame";
    // The failure of the last commit is returned to the caller as a status.
    EXPECT_FALSE(engine.shutdown().ok());
}

// No frame runs in the inner block, so the single commit can only come from the engine's
// destruction.
TEST(EngineFrame, TheEngineCommitsThePreferencesWhenItGoes) {
    Journal journal;
    { engine::Engine engine(std::make_unique<WatchingPrefs>(journal, nullptr, false)); }
    EXPECT_EQ(journal, (Journal{"commit"}));
}

// A store whose disk fills up and empties again, and that has something to say once.
class FlakyPrefs : public engine::Prefs {
public:
    // Switched by the test between frames to make commits fail or succeed.
    bool full = false;
    int* exits = nullptr;   // counts the last commits; outlives the store
    std::vector<std::string> notices;
    std::int32_t get_int(std::string_view) const override { return 0; }
    void set_int(std::string_view, std::int32_t) override {}
    engine::Status commit() override {
        if (full) return engine::Error{"progress cannot be saved yet: disk full"};
        return {};
    }
    // Counts the call and then commits as usual, so a full disk makes the last commit fail too.
    engine::Status commit_before_exit() override {
        if (exits) ++*exits;
        return commit();
    }
    // The exchange hands over the list and leaves an empty one, so a notice is given out once.
    std::vector<std::string> take_notices() override { return std::exchange(notices, {}); }
};

TEST(EngineFrame, SaysOnceThatProgressCannotBeSavedAndOnceWhenItIsSavedAgain) {
    auto owned = std::make_unique<FlakyPrefs>();
    // The reference is taken before ownership moves into the engine, and stays good as long as the
    // engine keeps the store.
    FlakyPrefs& prefs = *owned;
    engine::Engine engine(std::move(owned));
    engine.start();
    // Runs the frames and then takes the unread lines, so each call returns only what was logged
    // since the call before. The level name is put in front to check severity and text together.
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) engine.run_frame(engine::Engine::kVirtualFrame);
        std::vector<std::string> lines;
        for (const auto& line : engine.log().take_unread())
            lines.push_back(std::string(engine::Log::level_name(line.level)) + ": " + line.text);
        return lines;
    };
    EXPECT_EQ(frames(2), std::vector<std::string>{});
    prefs.full = true;
    // Only the change from saving to failing is logged: three failed commits give one error, and
    // below, three good ones give one info line.
    EXPECT_EQ(frames(3), std::vector<std::string>{"error: progress cannot be saved yet: disk full"});
    prefs.full = false;
    EXPECT_EQ(frames(3), std::vector<std::string>{"info: progress is saved again"});
    prefs.notices = {"the store was deleted; all the progress is written to a new one"};
    EXPECT_EQ(frames(2),
              std::vector<std::string>{"warning: the store was deleted; all the progress is written to a new one"});
}

TEST(EngineFrame, TheLastCommitRunsOnceWhenTheCallerShutsDownBeforeTheEngineGoes) {
    // Declared outside the block so that it can still be read after the engine and its store are
    // gone.
    int exits = 0;
    {
        auto owned = std::make_unique<FlakyPrefs>();
        owned->full = true;
        owned->exits = &exits;
        engine::Engine engine(std::move(owned));
        // The explicit shutdown makes the last commit and returns its failure. Leaving the block
        // then destroys the engine, which must not raise the count from 1 to 2.
        EXPECT_FALSE(engine.shutdown().ok());
        EXPECT_EQ(exits, 1);
    }
    // Before, the engine's destructor committed (and printed the failure) a second time.
    EXPECT_EQ(exits, 1);
}

TEST(EngineSprites, KnownNamesGiveTheirFileAndUnknownOnesNothing) {
    engine::Engine engine(std::make_unique<engine::MemoryPrefs>());
    engine.sprites().add("logos/a", "data/a.png");
    ASSERT_NE(engine.sprites().file("logos/a"), nullptr);
    EXPECT_EQ(*engine.sprites().file("logos/a"), "data/a.png");
    // An unknown name gives a null pointer, so callers have to test the result before reading it.
    EXPECT_EQ(engine.sprites().file("logos/b"), nullptr);
}

}   // namespace

namespace {

// The limit is not an exact size: with a limit of 100, anything from 100 to 199 lines may remain.
// The oldest lines are the ones dropped, so the last is still 99999.
TEST(Log, AKeepLimitBoundsTheUnreadLinesAndKeepsTheLatest) {
    engine::Log log;
    log.set_keep_limit(100);
    for (int i = 0; i < 100000; ++i) log.info(std::to_string(i));
    const auto lines = log.take_unread();
    EXPECT_LT(lines.size(), 200u);
    EXPECT_GE(lines.size(), 100u);
    EXPECT_EQ(lines.back().text, "99999");
}

}   // namespace
