#include "engine/audio.h"

#include <utility>

namespace engine::audio {

void Source::play_one_shot(const std::string& clip_name) {
    started_.push_back(clip_name);
    if (audio_) audio_->started(*this, clip_name, true);
}

void Source::play() {
    if (clip.empty()) return;   // nothing assigned yet: a silent source
    started_.push_back(clip);
    playing_ = true;
    if (audio_) audio_->started(*this, clip, false);
}

void Source::stop() {
    playing_ = false;
    if (audio_) audio_->stopped(*this);
}

std::vector<std::string> Source::take_started() { return std::exchange(started_, {}); }

Audio::~Audio() {
    // The output goes first so that it never sees a source that is already gone.
    output_.reset();
    for (const auto& source : sources_) source->audio_ = nullptr;
}

Source& Audio::create_source(std::string label) {
    sources_.push_back(std::make_unique<Source>(std::move(label)));
    sources_.back()->audio_ = this;
    return *sources_.back();
}

const std::filesystem::path* Audio::clip_file(const std::string& name) const {
    auto found = clips_.find(name);
    return found == clips_.end() ? nullptr : &found->second;
}

void Audio::set_output(std::unique_ptr<Output> output) { output_ = std::move(output); }

void Audio::update() {
    if (!output_) return;
    for (const auto& source : sources_) output_->refresh(*source);
}

void Audio::started(Source& source, const std::string& clip, bool one_shot) {
    if (!output_) return;
    // A clip without a file stays silent: the sound is optional, the game goes on.
    if (const std::filesystem::path* file = clip_file(clip)) output_->play(source, clip, *file, one_shot);
}

void Audio::stopped(Source& source) {
    if (output_) output_->stop(source);
}

}   // namespace engine::audio
