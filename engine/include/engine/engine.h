#pragma once
// The engine: the runtime and every platform service a scene object may use. One Engine runs
// one scene; the window, the console and the tests each make their own.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/ads.h"
#include "engine/anim.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/settings.h"

namespace engine {

/// Maps sprite names (catalogue paths, scene sprite names) to picture files, or to pictures
/// held in memory (downloaded ones).
class Sprites {
public:
    void add(std::string name, std::filesystem::path file) { files_[std::move(name)] = std::move(file); }
    /// The file of a sprite, or nullptr for an unknown name or a picture held in memory.
    const std::filesystem::path* file(const std::string& name) const;
    /// A picture held in memory (PNG or JPEG bytes, already checked); replaces any picture of
    /// that name. Each call gives the picture a new version, so a drawing back end that cached
    /// the old one knows to decode it again.
    void add_picture(std::string name, std::string bytes);
    struct Picture {
        std::shared_ptr<const std::string> bytes;
        std::uint64_t version = 0;
    };
    /// The picture held in memory under `name`, or nullptr.
    const Picture* picture(const std::string& name) const;
    std::size_t size() const { return files_.size() + pictures_.size(); }

private:
    std::map<std::string, std::filesystem::path, std::less<>> files_;
    std::map<std::string, Picture, std::less<>> pictures_;
    std::uint64_t next_version_ = 1;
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
    http::Http& http() { return http_; }
    ads::Sdk& ads() { return *ads_; }
    /// Installs the ads SDK (the null one until then).
    void set_ads(std::unique_ptr<ads::Sdk> sdk);
    ServiceSettings& settings() { return settings_; }
    const ServiceSettings& settings() const { return settings_; }

    /// The UI tree's root, so that the back key reaches a modal layer first (see ui::Modal).
    void set_ui_root(ui::Node* root) { ui_root_ = root; }
    ui::Node* ui_root() const { return ui_root_; }

    /// Runs the creation step and the before-first-frame step of every scene object.
    void start() { runtime_.start(); }
    /// Runs one frame: the HTTP back end and the ads SDK are polled; a back key released
    /// while a modal layer is shown goes to that layer alone; then objects, tasks, animators,
    /// audio, freeing destroyed UI objects, committing the saved preferences; then the back key
    /// is released.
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
    http::Http http_;
    std::unique_ptr<ads::Sdk> ads_;
    ServiceSettings settings_;
    ui::Node* ui_root_ = nullptr;
    Runtime runtime_;
    void say_notices();

    double frame_seconds_ = 0;
    bool commit_failed_ = false;
    bool shut_down_ = false;
};

}   // namespace engine
