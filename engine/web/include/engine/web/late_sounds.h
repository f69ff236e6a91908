#pragma once
// Sounds that arrive after the game starts: the web page leaves its largest sound (the music)
// out of the first download and fetches it once the first frame is drawn. Until its file is
// there, a clip started on a source waits, and starts as soon as the file arrives, unless the
// source was stopped or started something else meanwhile. LateMusic fetches the music.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/web/picture_loader.h"

namespace engine::web {

class LateSounds final : public audio::Output {
public:
    explicit LateSounds(std::unique_ptr<audio::Output> inner) : inner_(std::move(inner)) {}

    void play(const audio::Source& source, const std::string& clip, const std::filesystem::path& file,
              bool one_shot) override;
    void stop(const audio::Source& source) override;
    void refresh(const audio::Source& source) override { inner_->refresh(source); }

    /// Starts the waiting clips whose files have arrived.
    void start_arrived();
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        std::string clip;
        std::filesystem::path file;
    };
    std::unique_ptr<audio::Output> inner_;
    std::map<const audio::Source*, Waiting> waiting_;
};

/// The music, fetched after the game starts: asked for at the first frame, asked
/// again a while later when no answer came, and written beside its place then renamed, so the
/// audio never opens half a file.
class LateMusic {
public:
    enum class State { NotAsked, Fetching, Arrived, Failed };

    /// Fetches `name` (a relative address, also its place under `folder`); an answer is kept
    /// only when it starts with `signature` (the file format's first bytes). `retry`: seconds
    /// before a fetch that got no answer is tried again.
    LateMusic(Log& log, std::filesystem::path folder, std::string name, std::string signature,
              PictureLoader::Fetch fetch, double retry = 5);

    /// Once per frame (game time `now`): starts a fetch when one is due.
    void frame(double now);
    State state() const { return inner_->state; }

    /// `STATE waiting N`: the fetch (`not-asked`, `fetching`, `arrived`, `failed`) and the
    /// `waiting` loops that wait for their file.
    std::string describe(std::size_t waiting) const;

private:
    // Shared with the fetch's answer, which may come after this object is gone.
    struct Inner {
        Log& log;
        std::filesystem::path file;
        std::string name, signature;
        double retry;
        State state = State::NotAsked;
        double retry_at = 0;
        double now = 0;   // the last frame's time
        void take(const Fetched& fetched);
    };
    std::shared_ptr<Inner> inner_;
    PictureLoader::Fetch fetch_;
};

}   // namespace engine::web
