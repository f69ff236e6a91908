#include "engine/web/late_sounds.h"

#include <system_error>

namespace engine::web {

void LateSounds::play(const audio::Source& source, const std::string& clip, const std::filesystem::path& file,
                      bool one_shot) {
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        // Whatever the source was waiting for is replaced by what it plays now.
        if (!one_shot) waiting_.erase(&source);
        inner_->play(source, clip, file, one_shot);
        return;
    }
    // A click that comes too late is no use; only the source's looping clip waits.
    if (!one_shot) waiting_[&source] = Waiting{clip, file};
}

void LateSounds::stop(const audio::Source& source) {
    waiting_.erase(&source);
    inner_->stop(source);
}

void LateSounds::start_arrived() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        std::error_code error;
        if (!std::filesystem::exists(it->second.file, error)) {
            ++it;
            continue;
        }
        const audio::Source& source = *it->first;
        const Waiting waiting = it->second;
        it = waiting_.erase(it);
        inner_->play(source, waiting.clip, waiting.file, false);
        inner_->refresh(source);
    }
}

}   // namespace engine::web
