/*
 * Lets looping clips and music start although their files arrive after they were asked for.
 * LateSounds remembers a source's looping clip while its file is missing, and start_arrived plays
 * it once the file exists. LateMusic fetches one file, checks it and renames it into place. Its
 * frame must keep being called, as it starts the fetch and supplies the time that retries count
 * from.
 */
#include "engine/web/late_sounds.h"

#include <fstream>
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
    // Without this, a stopped loop would start by itself when its file arrived.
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
        // Copied because the erase below destroys the entry. The source is held only by address,
        // so it must outlive its wait.
        const Waiting waiting = it->second;
        it = waiting_.erase(it);
        inner_->play(source, waiting.clip, waiting.file, false);
        inner_->refresh(source);
    }
}

LateMusic::LateMusic(Log& log, std::filesystem::path folder, std::string name, std::string signature,
                     PictureLoader::Fetch fetch, double retry)
    : inner_(std::make_shared<Inner>(Inner{.log = log,
                                           .file = folder / name,
                                           .name = std::move(name),
                                           .signature = std::move(signature),
                                           .retry = retry})),
      fetch_(std::move(fetch)) {}

void LateMusic::frame(double now) {
    inner_->now = now;
    if (inner_->state != State::NotAsked || now < inner_->retry_at) return;
    // Set before fetch_ runs, so that an answer given during the call has the last word on the
    // state.
    inner_->state = State::Fetching;
    fetch_(inner_->name, [weak = std::weak_ptr<Inner>(inner_)](Fetched fetched) {
        if (auto inner = weak.lock()) inner->take(fetched);
    });
}

// Only status 0 is tried again: with now at 100 and retry at 30, frame asks again from 130. The
// other failures are final.
void LateMusic::Inner::take(const Fetched& fetched) {
    if (fetched.status == 0) {
        state = State::NotAsked;
        retry_at = now + retry;
        return;
    }
    // The bytes must begin with the signature, so an error page sent with status 200 is refused
    // too.
    if (fetched.status < 200 || fetched.status >= 300 || fetched.bytes.rfind(signature, 0) != 0) {
        log.warning("the music (" + name + ") did not come: HTTP " + std::to_string(fetched.status));
        state = State::Failed;
        return;
    }
    const std::filesystem::path partial = file.string() + ".partial";
    std::error_code error;
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary);
        out.write(fetched.bytes.data(), static_cast<std::streamsize>(fetched.bytes.size()));
        // Closed before the test, so that a failure to flush the last bytes also counts as not
        // written.
        out.close();
        written = static_cast<bool>(out);
    }
    // A file cut short (a full store) is never put where the audio would open it.
    if (written) std::filesystem::rename(partial, file, error);
    if (!written || error) {
        log.warning("the music (" + name + ") could not be written to " + file.string());
        std::filesystem::remove(partial, error);
        state = State::Failed;
        return;
    }
    state = State::Arrived;
}

std::string LateMusic::describe(std::size_t waiting) const {
    static constexpr const char* kStates[] = {"not-asked", "fetching", "arrived", "failed"};
    return std::string(kStates[static_cast<int>(inner_->state)]) + " waiting " + std::to_string(waiting);
}

}   // namespace engine::web
