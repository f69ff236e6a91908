#pragma once
// The scene runtime: long-lived scene objects, the frame loop and the resumable tasks.
//
// Lifecycle, in this order (tests/engine/runtime_test.cpp proves it):
//   1. creation step: Runtime::start() calls on_create() of every object, in the order the
//      objects were added;
//   2. before-first-frame step: then, still inside start(), on_first_frame() of every object,
//      in the same order;
//   3. each frame (Runtime::run_frame): the clock advances by the frame's duration, then
//      on_frame() of every object in order, then every task whose wait is over is resumed
//      (tasks in the order they were started), then the end-of-frame hooks run in the order
//      they were added (animators, destroyed UI objects freed, saved preferences committed).
// A task started during a frame runs at once up to its first wait; that wait is tested from
// the next resume phase on, so "wait until X" never resumes in the frame that started it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/task.h"

namespace engine {

class Engine;
class Runtime;

/// A long-lived object of the scene. The runtime calls its steps; it owns its tasks.
class SceneObject {
public:
    SceneObject() = default;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    virtual ~SceneObject();

    /// Creation step: runs once, before any object's before-first-frame step.
    virtual void on_create() {}
    /// Before-first-frame step: runs once, after every object's creation step.
    virtual void on_first_frame() {}
    /// Runs once per frame.
    virtual void on_frame() {}

    /// Starts `task` as a task of this object: it runs now up to its first wait.
    void start_task(Task task);

    /// The engine this object belongs to; set when the object is added to a runtime.
    Engine& engine() const;
    bool attached() const { return engine_ != nullptr; }

private:
    friend class Runtime;
    Runtime* runtime_ = nullptr;
    Engine* engine_ = nullptr;
};

class Runtime {
public:
    explicit Runtime(Engine& engine) : engine_(engine) {}
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    /// Adds a scene object (not owned). Objects must be added before start().
    void add(SceneObject& object);
    /// Runs the creation step, then the before-first-frame step, of every object.
    void start();
    bool started() const { return started_; }

    /// Runs one frame lasting `seconds` of frame time.
    void run_frame(double seconds);
    /// Frame time in seconds since start.
    double time() const { return time_; }
    std::int64_t frame_count() const { return frame_count_; }

    /// Starts `task`, owned by `owner`; it runs at once up to its first wait.
    void start_task(SceneObject& owner, Task task);
    /// Destroys every task owned by `owner` (used when the object goes away).
    void drop_tasks_of(const SceneObject& owner);
    /// Number of tasks waiting to be resumed.
    std::size_t waiting_tasks() const { return tasks_.size(); }

    /// Adds a hook that runs at the end of every frame, after the tasks.
    void add_end_of_frame_hook(std::function<void()> hook) { end_of_frame_.push_back(std::move(hook)); }

private:
    friend class SceneObject;   // a scene object leaves its runtime when it is destroyed
    struct Waiting {
        const SceneObject* owner;
        Task::Handle handle;
        bool running = false;   // being resumed right now (its frame cannot be destroyed yet)
        bool dropped = false;   // dropped while running: destroyed as soon as it suspends
    };
    void resume(std::size_t index);
    void remove(SceneObject& object);
    void compact();

    Engine& engine_;
    std::vector<SceneObject*> objects_;
    std::vector<Waiting> tasks_;
    std::vector<std::function<void()>> end_of_frame_;
    double time_ = 0.0;
    std::int64_t frame_count_ = 0;
    bool started_ = false;
    int busy_ = 0;   // > 0 while objects or tasks are being walked: entries are only blanked
};

}   // namespace engine
