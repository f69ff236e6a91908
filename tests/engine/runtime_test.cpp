// The lifecycle order of the scene runtime: creation steps, before-first-frame steps, then
// per frame the objects' updates, the resumed tasks and the end-of-frame hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

using Journal = std::vector<std::string>;

engine::Task NoteEveryFrame(Journal* journal, std::string note) {
    for (;;) {
        co_await engine::next_frame();
        journal->push_back(note);
    }
}

// A scene object that writes each step it runs into a shared journal.
class Recorder : public engine::SceneObject {
public:
    Recorder(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}

    bool task_in_create = false;
    bool task_in_first_frame = false;

    void on_create() override {
        journal_.push_back(name_ + " create");
        if (task_in_create) start_task(NoteEveryFrame(&journal_, name_ + " task"));
    }
    void on_first_frame() override {
        journal_.push_back(name_ + " first frame");
        if (task_in_first_frame) start_task(NoteEveryFrame(&journal_, name_ + " task"));
    }
    void on_frame() override { journal_.push_back(name_ + " frame"); }

private:
    std::string name_;
    Journal& journal_;
};

struct RuntimeTest : ::testing::Test {
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    Journal journal;
};

TEST_F(RuntimeTest, RunsCreationStepOfEveryObjectBeforeAnyFirstFrameStep) {
    Recorder a("a", journal), b("b", journal), c("c", journal);
    engine.runtime().add(a);
    engine.runtime().add(b);
    engine.runtime().add(c);

    engine.start();

    EXPECT_EQ(journal,
              (Journal{"a create", "b create", "c create", "a first frame", "b first frame", "c first frame"}));
    EXPECT_TRUE(engine.runtime().started());
    EXPECT_EQ(&a.engine(), &engine);
}

TEST_F(RuntimeTest, EachFrameUpdatesObjectsThenResumesTasksInStartOrderThenRunsHooks) {
    // b starts its task in the creation step, a only before the first frame: b's task was
    // started first, so it is resumed first although a comes first among the objects.
    Recorder a("a", journal), b("b", journal);
    a.task_in_first_frame = true;
    b.task_in_create = true;
    engine.runtime().add(a);
    engine.runtime().add(b);
    engine.runtime().add_end_of_frame_hook([this] { journal.push_back("hook 1"); });
    engine.runtime().add_end_of_frame_hook([this] { journal.push_back("hook 2"); });
    engine.start();
    journal.clear();

    engine.run_frame(engine::Engine::kVirtualFrame);
    engine.run_frame(engine::Engine::kVirtualFrame);

    const Journal one_frame{"a frame", "b frame", "b task", "a task", "hook 1", "hook 2"};
    Journal two_frames = one_frame;
    two_frames.insert(two_frames.end(), one_frame.begin(), one_frame.end());
    EXPECT_EQ(journal, two_frames);
    EXPECT_EQ(engine.runtime().frame_count(), 2);
    EXPECT_DOUBLE_EQ(engine.runtime().time(), 2 * engine::Engine::kVirtualFrame);
}

TEST_F(RuntimeTest, AnObjectDestroyedBeforeItsRuntimeLeavesIt) {
    auto doomed = std::make_unique<Recorder>("doomed", journal);
    Recorder kept("kept", journal);
    doomed->task_in_first_frame = true;
    engine.runtime().add(*doomed);
    engine.runtime().add(kept);
    engine.start();
    journal.clear();

    doomed.reset();
    engine.run_frame(engine::Engine::kVirtualFrame);

    EXPECT_EQ(journal, (Journal{"kept frame"}));
    EXPECT_EQ(engine.runtime().waiting_tasks(), 0u);
}

TEST(RuntimeLifetime, ObjectsOutlivingTheirEngineAreDetachedAndTheirTasksDestroyed) {
    Journal journal;
    Recorder survivor("survivor", journal);
    survivor.task_in_first_frame = true;
    {
        engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
        engine.runtime().add(survivor);
        engine.start();
        ASSERT_EQ(engine.runtime().waiting_tasks(), 1u);
    }
    EXPECT_FALSE(survivor.attached());
    // The survivor's own destructor must not reach for the engine that is gone (ASan).
}

}   // namespace
