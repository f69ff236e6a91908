#include "engine/engine.h"

#include <cassert>
#include <cstdio>

namespace engine {

namespace {
constexpr const char* kSavedAgain = "progress is saved again";
}

const std::filesystem::path* Sprites::file(const std::string& name) const {
    auto found = files_.find(name);
    return found == files_.end() ? nullptr : &found->second;
}

void Sprites::add_picture(std::string name, std::string bytes) {
    files_.erase(name);
    pictures_[std::move(name)] = Picture{std::make_shared<const std::string>(std::move(bytes)), next_version_++};
}

const Sprites::Picture* Sprites::picture(const std::string& name) const {
    auto found = pictures_.find(name);
    return found == pictures_.end() ? nullptr : &found->second;
}

Engine::Engine(std::unique_ptr<Prefs> prefs) : prefs_(std::move(prefs)), ads_(ads::make_null_sdk()), runtime_(*this) {
    assert(prefs_ && "an Engine needs a preferences store (MemoryPrefs where nothing is saved)");
    // runtime.h promises this order for the end of every frame.
    runtime_.add_end_of_frame_hook([this] { animators_.update(frame_seconds_); });
    runtime_.add_end_of_frame_hook([this] { audio_.update(); });
    runtime_.add_end_of_frame_hook([] { ui::collect_destroyed(); });
    runtime_.add_end_of_frame_hook([this] {
        const Status committed = prefs_->commit();
        say_notices();
        // A store that cannot be written fails every frame, and is tried again every frame; one
        // line says it (in the log and on standard error), and one more when saving works again.
        if (!committed.ok() && !commit_failed_) {
            log_.error(committed.error());
            std::fprintf(stderr, "emblem: %s\n", committed.error().c_str());
        }
        if (committed.ok() && commit_failed_) {
            log_.info(kSavedAgain);
            std::fprintf(stderr, "emblem: %s\n", kSavedAgain);
        }
        commit_failed_ = !committed.ok();
    });
    runtime_.add_end_of_frame_hook([this] { device_.end_frame(); });
}

Engine::~Engine() {
    // A caller that shut down has seen (and said) the outcome already.
    if (shut_down_) return;
    const Status committed = shutdown();
    if (!committed.ok()) std::fprintf(stderr, "emblem: %s\n", committed.error().c_str());
}

void Engine::set_ads(std::unique_ptr<ads::Sdk> sdk) { ads_ = sdk ? std::move(sdk) : ads::make_null_sdk(); }

void Engine::run_frame(double seconds) {
    frame_seconds_ = seconds;
    // The services answer first, so a task waiting for them resumes in this frame.
    const double now = runtime_.time() + seconds;
    http_.poll(now);
    ads_->poll(now);
    if (device_.back_key_released() && ui_root_) {
        if (ui::Node* layer = ui::top_modal(*ui_root_)) {
            device_.consume_back_key();
            if (layer->modal->on_back) layer->modal->on_back();
        }
    }
    runtime_.run_frame(seconds);
}

Status Engine::shutdown() {
    shut_down_ = true;
    const Status committed = prefs_->commit_before_exit();
    say_notices();
    return committed;
}

void Engine::say_notices() {
    for (const std::string& notice : prefs_->take_notices()) {
        log_.warning(notice);
        std::fprintf(stderr, "emblem: %s\n", notice.c_str());
    }
}

}   // namespace engine
