#include "engine/runtime.h"

#include <algorithm>
#include <cassert>

namespace engine {

SceneObject::~SceneObject() {
    if (runtime_) runtime_->remove(*this);
}

void SceneObject::start_task(Task task) {
    assert(runtime_ && "start_task on a scene object that was not added to a runtime");
    runtime_->start_task(*this, std::move(task));
}

Engine& SceneObject::engine() const {
    assert(engine_ && "engine() on a scene object that was not added to a runtime");
    return *engine_;
}

Runtime::~Runtime() {
    ++busy_;
    // A task frame's locals may still touch scene objects while they are destroyed, so the
    // frames go first and the objects are detached afterwards. A local's destructor could
    // even start a task, hence the loop.
    while (!tasks_.empty()) {
        std::vector<Waiting> tasks = std::move(tasks_);
        tasks_.clear();
        for (Waiting& task : tasks) {
            if (task.handle) task.handle.destroy();
        }
    }
    for (SceneObject* object : objects_) {
        if (!object) continue;
        object->runtime_ = nullptr;
        object->engine_ = nullptr;
    }
}

void Runtime::add(SceneObject& object) {
    assert(!started_ && "scene objects must be added before Runtime::start()");
    assert(!object.runtime_ && "a scene object can belong to one runtime only, once");
    object.runtime_ = this;
    object.engine_ = &engine_;
    objects_.push_back(&object);
}

void Runtime::remove(SceneObject& object) {
    drop_tasks_of(object);
    auto found = std::find(objects_.begin(), objects_.end(), &object);
    if (found == objects_.end()) return;
    // NOTE: the object list may be being walked (an object destroyed from another's step),
    // so the slot is blanked and the list compacted once the walk is over.
    *found = nullptr;
    if (busy_ == 0) compact();
}

void Runtime::start() {
    assert(!started_ && "Runtime::start() runs once");
    started_ = true;
    ++busy_;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]) objects_[i]->on_create();
    }
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]) objects_[i]->on_first_frame();
    }
    --busy_;
    compact();
}

void Runtime::run_frame(double seconds) {
    assert(started_ && "Runtime::run_frame() before Runtime::start()");
    time_ += seconds;
    ++frame_count_;
    ++busy_;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i]) objects_[i]->on_frame();
    }
    // Tasks started from here on are not visited: their waits are for the next frame anyway.
    const std::size_t count = tasks_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!tasks_[i].handle || tasks_[i].dropped) continue;
        // The test lives in the coroutine frame, which stays put when tasks_ grows; marking
        // the task running keeps the frame alive should the test drop its owner's tasks.
        const Task::Handle handle = tasks_[i].handle;
        std::function<bool()>& ready = handle.promise().ready_to_resume;
        if (ready) {
            tasks_[i].running = true;
            const bool over = ready();
            tasks_[i].running = false;
            if (tasks_[i].dropped) {
                tasks_[i].handle = {};
                handle.destroy();
                continue;
            }
            if (!over) continue;
        }
        ready = nullptr;
        resume(i);
    }
    for (std::size_t i = 0; i < end_of_frame_.size(); ++i) end_of_frame_[i]();
    --busy_;
    compact();
}

void Runtime::start_task(SceneObject& owner, Task task) {
    assert(owner.runtime_ == this && "start_task: the owner must have been added to this runtime");
    Task::Handle handle = task.release();
    if (!handle) return;
    handle.promise().runtime = this;
    tasks_.push_back(Waiting{&owner, handle});
    ++busy_;
    resume(tasks_.size() - 1);
    --busy_;
    if (busy_ == 0) compact();
}

void Runtime::resume(std::size_t index) {
    const Task::Handle handle = tasks_[index].handle;
    tasks_[index].running = true;
    ++busy_;
    handle.resume();
    --busy_;
    // Nothing is erased while busy_ > 0, so the task is still at `index`.
    Waiting& task = tasks_[index];
    task.running = false;
    if (handle.done() || task.dropped) {
        task.handle = {};
        handle.destroy();
    }
}

void Runtime::drop_tasks_of(const SceneObject& owner) {
    ++busy_;
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        Waiting& task = tasks_[i];
        if (task.owner != &owner || !task.handle) continue;
        if (task.running) {
            // A running frame cannot be destroyed under its own feet.
            task.dropped = true;
            continue;
        }
        const Task::Handle handle = std::exchange(task.handle, {});
        handle.destroy();
    }
    --busy_;
    if (busy_ == 0) compact();
}

void Runtime::compact() {
    std::erase_if(tasks_, [](const Waiting& task) { return !task.handle; });
    std::erase(objects_, nullptr);
}

}   // namespace engine
