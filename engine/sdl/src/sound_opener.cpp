// The audio device opened off the game's path, and the stand-in output that keeps what the
// game plays until it is open.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>

#include "alsa_messages.h"
#include "engine/sdl/mixer_output.h"

namespace engine::sdl {

struct SoundOpener::Shared {
    std::mutex mutex;
    bool done = false;
    std::optional<Result<std::unique_ptr<audio::Output>>> result;   // set once done
};

namespace {

// Stands in for SDL_mixer until the device is open, then hands every call over to it.
class PendingOutput final : public audio::Output {
public:
    PendingOutput(std::shared_ptr<SoundOpener::Shared> shared, Log& log, SoundOpener::Clock clock)
        : shared_(std::move(shared)), log_(log), clock_(std::move(clock)) {}

    void play(const audio::Source& source, const std::string& clip, const std::filesystem::path& file,
              bool one_shot) override {
        if (opened_) return opened_->play(source, clip, file, one_shot);
        if (silent_) return;
        if (!one_shot) {
            music_ = Asked{&source, clip, file, clock_()};
            return;
        }
        if (kept_.size() >= kKeptLimit) kept_.pop_front();
        kept_.push_back(Asked{&source, clip, file, clock_()});
    }

    void stop(const audio::Source& source) override {
        if (opened_) return opened_->stop(source);
        if (music_ && music_->source == &source) music_.reset();
        std::erase_if(kept_, [&](const Asked& asked) { return asked.source == &source; });
    }

    void refresh(const audio::Source& source) override {
        take_over();
        if (opened_) opened_->refresh(source);
    }

private:
    struct Asked {
        const audio::Source* source;
        std::string clip;
        std::filesystem::path file;
        double seconds;
    };
    static constexpr std::size_t kKeptLimit = 32;

    // Runs on the game's thread, from the frame's audio update.
    void take_over() {
        for (std::string& line : detail::take_alsa_messages()) log_.info(std::move(line));
        if (opened_ || silent_) return;
        std::optional<Result<std::unique_ptr<audio::Output>>> result;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->done) return;
            result = std::move(shared_->result);
        }
        if (!result || !*result) {
            const std::string why = result ? result->error() : "not opened";
            std::fprintf(stderr, "emblem: no audio device (%s); the game runs silent\n", why.c_str());
            log_.warning("no audio device (" + why + "); the game runs silent");
            silent_ = true;
            kept_.clear();
            music_.reset();
            return;
        }
        opened_ = result->release();
        const double now = clock_();
        for (const Asked& asked : kept_)
            if (now - asked.seconds <= kLateSoundLimit) opened_->play(*asked.source, asked.clip, asked.file, true);
        kept_.clear();
        if (music_) opened_->play(*music_->source, music_->clip, music_->file, false);
        music_.reset();
    }

    std::shared_ptr<SoundOpener::Shared> shared_;
    Log& log_;
    SoundOpener::Clock clock_;
    std::unique_ptr<audio::Output> opened_;
    bool silent_ = false;
    std::deque<Asked> kept_;
    std::optional<Asked> music_;
};

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}   // namespace

SoundOpener::SoundOpener(Engine& engine, Clock clock, Open open)
    : shared_(std::make_shared<Shared>()), open_(open ? std::move(open) : Open(try_open_mixer_output)) {
    engine.audio().set_output(
        std::make_unique<PendingOutput>(shared_, engine.log(), clock ? std::move(clock) : steady_seconds));
}

SoundOpener::~SoundOpener() {
    if (!thread_.joinable()) return;
    if (opening()) thread_.detach();
    else thread_.join();   // it has set its result: only its own end is left
}

void SoundOpener::start() {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->done) return;
    }
#ifdef __EMSCRIPTEN__
    // A page has no threads; the browser's audio opens at once and the page resumes it on the
    // first touch.
    auto opened = open_();
    std::lock_guard lock(shared_->mutex);
    shared_->result = std::move(opened);
    shared_->done = true;
#else
    // NOTE: the only thread the game starts: SDL's audio set-up runs on it and touches nothing
    // of the game; what it opened is taken over on the game's thread (PendingOutput::take_over).
    // The thread holds its own copies of what it uses: it may outlive the opener (see ~SoundOpener).
    thread_ = std::thread([shared = shared_, open = open_] {
        detail::route_alsa_messages();
        auto opened = open();
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(opened);
            shared->done = true;
        }
        SDL_TLSCleanup();   // SDL's per-thread error text, which only its own threads free
    });
#endif
}

void SoundOpener::wait() {
    if (thread_.joinable()) thread_.join();
}

bool SoundOpener::opening() const {
    if (!thread_.joinable()) return false;
    std::lock_guard lock(shared_->mutex);
    return !shared_->done;
}

}   // namespace engine::sdl
