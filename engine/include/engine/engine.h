#pragma once
// The engine: the runtime and every platform service a scene object may use. One Engine runs
// one scene; the window, the console and the tests each make their own.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/anim.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/runtime.h"

namespace engine {

/// Maps sprite names (catalogue paths, scene sprite names) to picture files.
class Sprites {
public:
    void add(std::string name, std::filesystem::path file) { files_[std::move(name)] = std::move(file); }
    /// The file of a sprite, or nullptr for an unknown name.
    const std::filesystem::path* file(const std::string& name) const;
    std::size_t size() const { return files_.size(); }

private:
    std::map<std::string, std::filesystem::path, std::less<>> files_;
};

class Engine {
public:
    /// The duration of one frame of virtual time (console, tests): 1/90 s.
    static constexpr double kVirtualFrame = 1.0 / 90.0;

    explicit Engine(std::unique_ptr<Prefs> prefs);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    Runtime& runtime() { return runtime_; }
    Log& log() { return log_; }
    Prefs& prefs() { return *prefs_; }
    Device& device() { return device_; }
    anim::Animators& animators() { return animators_; }
    audio::Audio& audio() { return audio_; }
    Sprites& sprites() { return sprites_; }
    Registry& registry() { return registry_; }

    /// Runs the creation step and the before-first-frame step of every scene object.
    void start() { runtime_.start(); }
    /// Runs one frame: objects, tasks, animators, audio, freeing destroyed UI objects,
    /// committing the saved preferences; then the back key is released.
    void run_frame(double seconds);
    /// Commits the saved preferences before the game closes, waiting a bounded time for a lock
    /// or for space (done by the destructor when the caller does not).
    Status shutdown();

private:
    Log log_;
    std::unique_ptr<Prefs> prefs_;
    Device device_;
    anim::Animators animators_;
    audio::Audio audio_;
    Sprites sprites_;
    Registry registry_;
    Runtime runtime_;
    void say_notices();

    double frame_seconds_ = 0;
    bool commit_failed_ = false;
    bool shut_down_ = false;
};

} // namespace engine
