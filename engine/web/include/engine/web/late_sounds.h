#pragma once
// Sounds that arrive after the game starts: the web page leaves its largest sound (the music)
// out of the first download and fetches it once the first frame is drawn. Until its file is
// there, a clip started on a source waits, and starts as soon as the file arrives, unless the
// source was stopped or started something else meanwhile.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/audio.h"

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

}   // namespace engine::web
