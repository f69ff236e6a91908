// Waits and task ownership: when suspended tasks come back, and who destroys their frames.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

// Steps an engine by hand, one fixed-length virtual frame at a time, and checks in which frame a
// suspended coroutine comes back and what ends its life. Results come back through pointers to
// test locals: counters, frame numbers, journals, or a flag raised by a guard inside the coroutine
// frame. Those locals must outlive the task's use of them. Objects are added to the runtime and
// the engine is started before any task is given to them.
constexpr double kFrame = engine::Engine::kVirtualFrame;

// Sets a flag when the coroutine frame holding it is destroyed.
struct FrameGuard {
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

// A scene object whose on_frame runs whatever the test puts there.
class Host : public engine::SceneObject {
public:
    std::function<void()> each_frame;
    void on_frame() override {
        if (each_frame) each_frame();
    }
};

struct TaskTest : ::testing::Test {
    // Declared before the hosts, so it is destroyed after them: they leave while the runtime they
    // were added to still exists.
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    Host host;
    Host neighbour;
    void SetUp() override {
        engine.runtime().add(host);
        engine.runtime().add(neighbour);
        engine.start();
    }
    // The first run_frame makes frame 1, so after run_frames(n) from the start the count is n.
    void run_frames(int count) {
        for (int i = 0; i < count; ++i) engine.run_frame(kFrame);
    }
    std::int64_t frame() { return engine.runtime().frame_count(); }
};

engine::Task WaitSeconds(double seconds, engine::Runtime* runtime, std::int64_t* resumed_at) {
    co_await engine::wait_seconds(seconds);
    *resumed_at = runtime->frame_count();
}

TEST(TaskWaits, WaitSecondsResumesAtTheFirstFrameWhoseTimeHasReachedTheEnd) {
    struct Case {
        int start_frame;
        double seconds;
        // Start frame plus the wait in frames, rounded up, and never sooner than the next frame:
        // 45 + 0.5 * 90 = 90, while 0 s and half a frame both give 1.
        std::int64_t resumed_frame;
    };
    // 1/90 s frames: 2 s end exactly on frame 180 despite the rounding of the sums.
    const Case cases[] = {{0, 2.0, 180},    {0, 1.0 / 90, 1}, {0, 0.0, 1},
                          {0, 0.5 / 90, 1}, {10, 2.0, 190},   {45, 0.5, 90}};
    for (const Case& c : cases) {
        engine::Engine fresh{std::make_unique<engine::MemoryPrefs>()};
        Host owner;
        std::int64_t resumed_at = -1;
        owner.each_frame = [&] {
            if (fresh.runtime().frame_count() == c.start_frame) {
                owner.start_task(WaitSeconds(c.seconds, &fresh.runtime(), &resumed_at));
            }
        };
        fresh.runtime().add(owner);
        fresh.start();
        if (c.start_frame == 0) owner.start_task(WaitSeconds(c.seconds, &fresh.runtime(), &resumed_at));
        // The limit lies well above the largest expected frame, 190, so a wait that never ends
        // leaves -1 and fails the check instead of hanging.
        for (int i = 0; i < 400 && resumed_at < 0; ++i) fresh.run_frame(kFrame);
        EXPECT_EQ(resumed_at, c.resumed_frame)
            << "started at frame " << c.start_frame << ", waiting " << c.seconds << " s";
    }
}

// Never finishes by itself: after each resume it waits on the same condition again. The condition
// is copied into the coroutine frame, but what its lambda captured by reference still belongs to
// the test.
engine::Task CountResumes(std::function<bool()> condition, int* resumes) {
    for (;;) {
        co_await engine::wait_until(condition);
        ++*resumes;
    }
}

TEST_F(TaskTest, WaitUntilIsFirstTestedInTheFrameAfterTheWaitWasMade) {
    int tests = 0;
    int resumes = 0;
    host.each_frame = [&] {
        if (frame() == 1)
            host.start_task(CountResumes(
                [&] {
                    ++tests;
                    return true;
                },
                &resumes));
    };

    run_frames(1);
    EXPECT_EQ(tests, 0) << "a wait made in frame 1 must not be tested in frame 1";
    EXPECT_EQ(resumes, 0);

    // The task waits again right after each resume: that new wait belongs to the next frame,
    // so a condition that always holds still gives exactly one resume per frame.
    run_frames(3);
    // Frames 2, 3 and 4 each test the condition once. Testing the renewed wait within the same
    // frame would never end here, since the condition is always true.
    EXPECT_EQ(resumes, 3);
    EXPECT_EQ(tests, 3);
}

TEST_F(TaskTest, WaitUntilKeepsTheTaskSuspendedWhileTheConditionIsFalse) {
    bool open = false;
    int resumes = 0;
    host.start_task(CountResumes([&] { return open; }, &resumes));
    run_frames(5);
    EXPECT_EQ(resumes, 0);
    open = true;
    run_frames(1);
    EXPECT_EQ(resumes, 1);
}

engine::Task NoteFrames(engine::Runtime* runtime, std::vector<std::int64_t>* frames, int count) {
    for (int i = 0; i < count; ++i) {
        co_await engine::next_frame();
        frames->push_back(runtime->frame_count());
    }
}

TEST_F(TaskTest, NextFrameResumesInTheFollowingFrameEvenWhenStartedDuringAFrame) {
    std::vector<std::int64_t> frames;
    host.each_frame = [&] {
        if (frame() == 3) host.start_task(NoteFrames(&engine.runtime(), &frames, 2));
    };
    run_frames(6);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(engine.runtime().waiting_tasks(), 0u) << "a finished task is removed";
}

// The name is taken by value so that the coroutine frame owns it: a reference to the caller's
// temporary would dangle by the time of the second push_back.
engine::Task Chatty(std::vector<std::string>* journal, std::string name) {
    journal->push_back(name + " starts");
    co_await engine::next_frame();
    journal->push_back(name + " resumes");
}

engine::Task Outer(engine::SceneObject* owner, std::vector<std::string>* journal) {
    journal->push_back("outer starts");
    owner->start_task(Chatty(journal, "inner"));
    journal->push_back("outer goes on");
    co_await engine::next_frame();
    journal->push_back("outer resumes");
}

TEST_F(TaskTest, ATaskStartedInsideATaskRunsAtOnceUpToItsFirstWait) {
    std::vector<std::string> journal;
    host.start_task(Outer(&host, &journal));
    EXPECT_EQ(journal, (std::vector<std::string>{"outer starts", "inner starts", "outer goes on"}));
    run_frames(1);
    // Outer comes back first although inner reached its wait earlier: the expected order is that
    // of starting, not of suspending.
    EXPECT_EQ(journal, (std::vector<std::string>{"outer starts", "inner starts", "outer goes on", "outer resumes",
                                                 "inner resumes"}));
}

// The guard exists as soon as start_task returns, because the body runs up to its first wait at
// once. The endless loop leaves destruction from outside as the only way to raise the flag.
engine::Task Guarded(bool* destroyed, int* resumes) {
    FrameGuard guard{destroyed};
    for (;;) {
        co_await engine::next_frame();
        ++*resumes;
    }
}

TEST_F(TaskTest, DroppingAnOwnersTasksDestroysTheirFramesAndSparesOthers) {
    bool host_frame_gone = false, neighbour_frame_gone = false;
    int host_resumes = 0, neighbour_resumes = 0;
    host.start_task(Guarded(&host_frame_gone, &host_resumes));
    neighbour.start_task(Guarded(&neighbour_frame_gone, &neighbour_resumes));

    engine.runtime().drop_tasks_of(host);
    run_frames(1);

    EXPECT_TRUE(host_frame_gone);
    EXPECT_EQ(host_resumes, 0);
    EXPECT_FALSE(neighbour_frame_gone);
    EXPECT_EQ(neighbour_resumes, 1);
    EXPECT_EQ(engine.runtime().waiting_tasks(), 1u);
    // NOTE: the neighbour's frame points at this test's locals: it must go before they do.
    engine.runtime().drop_tasks_of(neighbour);
    EXPECT_TRUE(neighbour_frame_gone);
}

TEST_F(TaskTest, DestroyingTheOwningObjectDestroysItsTaskFrames) {
    bool gone = false;
    int resumes = 0;
    {
        engine::Engine local{std::make_unique<engine::MemoryPrefs>()};
        auto owner = std::make_unique<Host>();
        local.runtime().add(*owner);
        local.start();
        owner->start_task(Guarded(&gone, &resumes));
        // The object goes between frames, and its task must go with it, before the runtime gets
        // another chance to resume it.
        owner.reset();
        EXPECT_TRUE(gone);
        local.run_frame(kFrame);
        EXPECT_EQ(resumes, 0);
    }
}

TEST_F(TaskTest, TheRuntimeDestroysTheFramesStillWaitingWhenItGoes) {
    bool gone = false;
    int resumes = 0;
    {
        engine::Engine local{std::make_unique<engine::MemoryPrefs>()};
        Host owner;
        local.runtime().add(owner);
        local.start();
        owner.start_task(Guarded(&gone, &resumes));
    }
    EXPECT_TRUE(gone);
}

engine::Task DropsItsOwnTasks(engine::Runtime* runtime, const engine::SceneObject* owner, bool* destroyed,
                              int* resumes) {
    FrameGuard guard{destroyed};
    co_await engine::next_frame();
    ++*resumes;
    // The drop covers the very coroutine that is running. Freeing its frame here would pull the
    // parameters, the guard and the next line from under it.
    runtime->drop_tasks_of(*owner);
    ++*resumes;   // still running: the frame goes once it suspends
    co_await engine::next_frame();
    ++*resumes;
}

TEST_F(TaskTest, ATaskThatDropsItsOwnOwnersTasksFinishesItsStepAndIsThenDestroyed) {
    bool gone = false;
    int resumes = 0;
    host.start_task(DropsItsOwnTasks(&engine.runtime(), &host, &gone, &resumes));
    // Frame 1 makes both increments and ends at the second wait; frames 2 and 3 would bring the
    // count to 3 if the task had survived.
    run_frames(3);
    EXPECT_TRUE(gone);
    EXPECT_EQ(resumes, 2);
    EXPECT_EQ(engine.runtime().waiting_tasks(), 0u);
}

engine::Task HoldsToken(std::shared_ptr<int> token, int* resumes) {
    ++*resumes;
    co_await engine::next_frame();
    ++*token;
}

TEST_F(TaskTest, ATaskNeverStartedNeverRunsAndIsDestroyedWithItsHandle) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    int resumes = 0;
    {
        // Moving the token in leaves the coroutine frame as its only owner, so the weak pointer
        // expires exactly when that frame is destroyed.
        engine::Task task = HoldsToken(std::move(token), &resumes);
        EXPECT_TRUE(task.valid());
        EXPECT_FALSE(task.done());
        EXPECT_FALSE(watch.expired()) << "the frame holds its parameters";
    }
    EXPECT_TRUE(watch.expired()) << "the frame goes with the Task";
    EXPECT_EQ(resumes, 0);
}

engine::Task FinishesAtOnce(bool* destroyed) {
    FrameGuard guard{destroyed};
    co_return;
}

TEST_F(TaskTest, ATaskThatEndsBeforeWaitingIsDestroyedAtOnce) {
    bool gone = false;
    host.start_task(FinishesAtOnce(&gone));
    EXPECT_TRUE(gone);
    EXPECT_EQ(engine.runtime().waiting_tasks(), 0u);
}

}   // namespace

namespace {

// Throws after its first wait, so the exception leaves the task inside run_frame and not inside
// start_task.
engine::Task Throws() {
    co_await engine::next_frame();
    throw std::runtime_error("boom");
}

TEST(TaskDeathTest, AnExceptionEscapingATaskStopsTheProgramWithItsMessage) {
    // The threadsafe style starts the test program afresh for the child process, which then runs
    // this test up to the statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
            Host host;
            engine.runtime().add(host);
            engine.start();
            host.start_task(Throws());
            engine.run_frame(kFrame);
        },
        "a task raised an exception: boom");
}

}   // namespace
