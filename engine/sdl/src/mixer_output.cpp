/*
 * Plays the engine's audio sources through SDL_mixer. A one-shot goes to a mixer channel of its
 * own, anything else to the single music track, and the output remembers which source owns each,
 * so that stop and refresh can find what a source is playing. Sounds and music are loaded on first
 * use and kept until the output is destroyed. Opening goes from the library to SDL's audio
 * subsystem to the device, and the destructor undoes it in reverse.
 */
#include "engine/sdl/mixer_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "mixer_library.h"

namespace engine::sdl {

namespace {

constexpr int kChannels = 16;

class MixerOutput final : public audio::Output {
public:
    explicit MixerOutput(const detail::MixerLibrary& mix)
        : mix_(mix), owners_(static_cast<std::size_t>(mix.AllocateChannels(kChannels)), nullptr) {}

    ~MixerOutput() override {
        // Playback stops before the sounds it reads are freed, and they are freed while the device
        // is still open.
        mix_.HaltChannel(-1);
        mix_.HaltMusic();
        for (auto& [file, chunk] : chunks_) mix_.FreeChunk(chunk);
        for (auto& [file, music] : musics_) mix_.FreeMusic(music);
        mix_.CloseAudio();
        mix_.Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(const audio::Source& source, const std::string&, const std::filesystem::path& file,
              bool one_shot) override {
        const int volume = mixer_volume(source);
        if (!one_shot) {
            Mix_Music* music = load_music(file);
            if (!music) return;
            // The new music takes the track over, so a later stop or refresh of the previous owner
            // leaves it alone.
            music_owner_ = &source;
            mix_.VolumeMusic(volume);
            music_volume_ = volume;
            mix_.PlayMusic(music, source.loop ? -1 : 1);
            return;
        }
        Mix_Chunk* chunk = load_chunk(file);
        if (!chunk) return;
        // The first -1 asks for a free channel, the 0 plays the sound once, and the last -1 sets
        // no time limit.
        int channel = mix_.PlayChannelTimed(-1, chunk, 0, -1);
        if (channel < 0) {
            // Every channel busy: a one-shot still overlaps the others, on a channel added for it.
            owners_.resize(static_cast<std::size_t>(mix_.AllocateChannels(static_cast<int>(owners_.size()) * 2)),
                           nullptr);
            // With 16 channels busy the pool is asked to grow to 32. owners_ takes the count the
            // mixer returned, so a channel number stays a valid index.
            channel = mix_.PlayChannelTimed(-1, chunk, 0, -1);
            if (channel < 0) return;
        }
        // A channel keeps the volume of its previous sound, so it is set for each new one.
        mix_.Volume(channel, volume);
        owners_[static_cast<std::size_t>(channel)] = &source;
    }

    void stop(const audio::Source& source) override {
        if (music_owner_ == &source) {
            mix_.HaltMusic();
            music_owner_ = nullptr;
        }
        for (std::size_t channel = 0; channel < owners_.size(); ++channel) {
            // The entry in owners_ stays until refresh finds the channel silent or play gives it
            // to another source.
            if (owners_[channel] == &source) mix_.HaltChannel(static_cast<int>(channel));
        }
    }

    void refresh(const audio::Source& source) override {
        const int volume = mixer_volume(source);
        if (music_owner_ == &source && music_volume_ != volume) {
            mix_.VolumeMusic(volume);
            music_volume_ = volume;
        }
        for (std::size_t channel = 0; channel < owners_.size(); ++channel) {
            if (owners_[channel] != &source) continue;
            const int id = static_cast<int>(channel);
            // A finished sound gives up its channel here, so the source cannot change the volume
            // of whatever plays there next. A volume of -1 only reads the current one.
            if (!mix_.Playing(id)) owners_[channel] = nullptr;
            else if (mix_.Volume(id, -1) != volume) mix_.Volume(id, volume);
        }
    }

private:
    Mix_Chunk* load_chunk(const std::filesystem::path& file) {
        auto [slot, added] = chunks_.try_emplace(file, nullptr);
        if (added) {
            // The final 1 makes the mixer close the stream, whether or not the load succeeds.
            slot->second = mix_.LoadWAV_RW(SDL_RWFromFile(file.string().c_str(), "rb"), 1);
            if (!slot->second)
                std::fprintf(stderr, "emblem: cannot load sound %s: %s\n", file.string().c_str(), SDL_GetError());
        }
        return slot->second;
    }

    Mix_Music* load_music(const std::filesystem::path& file) {
        auto [slot, added] = musics_.try_emplace(file, nullptr);
        if (added) {
            slot->second = mix_.LoadMUS(file.string().c_str());
            if (!slot->second)
                std::fprintf(stderr, "emblem: cannot load music %s: %s\n", file.string().c_str(), SDL_GetError());
        }
        return slot->second;
    }

    const detail::MixerLibrary& mix_;
    std::map<std::filesystem::path, Mix_Chunk*> chunks_;   // failed loads stay as null, tried once
    std::map<std::filesystem::path, Mix_Music*> musics_;
    std::vector<const audio::Source*> owners_;   // the source playing on each channel
    const audio::Source* music_owner_ = nullptr;
    // -1 matches no real volume, which runs from 0 to MIX_MAX_VOLUME.
    int music_volume_ = -1;
};

}   // namespace

int mixer_volume(const audio::Source& source) {
    if (source.mute) return 0;
    // Out-of-range volumes are clamped first: with a maximum of 128, 0.5 gives 64 and 1.7 gives
    // 128.
    return static_cast<int>(std::lround(std::clamp(source.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

Result<std::unique_ptr<audio::Output>> try_open_mixer_output() {
    auto mix = detail::try_load_mixer();
    if (!mix) return Error{mix.error()};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error{SDL_GetError()};
    mix.value()->Init(MIX_INIT_OGG);
    if (mix.value()->OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // The text is copied before the clean-up calls, which could replace SDL's current error.
        Error error{SDL_GetError()};
        mix.value()->Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return error;
    }
    return std::unique_ptr<audio::Output>(std::make_unique<MixerOutput>(*mix.value()));
}

bool install_mixer_output(Engine& engine) {
    auto output = try_open_mixer_output();
    if (!output) {
        std::fprintf(stderr, "emblem: no audio device (%s); the game runs silent\n", output.error().c_str());
        return false;
    }
    engine.audio().set_output(output.release());
    return true;
}

}   // namespace engine::sdl
