#include "engine/sdl/mixer_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace engine::sdl {

namespace {

constexpr int kChannels = 16;

class MixerOutput final : public audio::Output {
public:
    MixerOutput() : owners_(static_cast<std::size_t>(Mix_AllocateChannels(kChannels)), nullptr) {}

    ~MixerOutput() override {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [file, chunk] : chunks_) Mix_FreeChunk(chunk);
        for (auto& [file, music] : musics_) Mix_FreeMusic(music);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void play(const audio::Source& source, const std::string&, const std::filesystem::path& file, bool one_shot) override {
        const int volume = mixer_volume(source);
        if (!one_shot) {
            Mix_Music* music = load_music(file);
            if (!music) return;
            music_owner_ = &source;
            Mix_VolumeMusic(volume);
            music_volume_ = volume;
            Mix_PlayMusic(music, source.loop ? -1 : 1);
            return;
        }
        Mix_Chunk* chunk = load_chunk(file);
        if (!chunk) return;
        int channel = Mix_PlayChannel(-1, chunk, 0);
        if (channel < 0) {
            // Every channel busy: a one-shot still overlaps the others, on a channel added for it.
            owners_.resize(static_cast<std::size_t>(Mix_AllocateChannels(static_cast<int>(owners_.size()) * 2)), nullptr);
            channel = Mix_PlayChannel(-1, chunk, 0);
            if (channel < 0) return;
        }
        Mix_Volume(channel, volume);
        owners_[static_cast<std::size_t>(channel)] = &source;
    }

    void stop(const audio::Source& source) override {
        if (music_owner_ == &source) {
            Mix_HaltMusic();
            music_owner_ = nullptr;
        }
        for (std::size_t channel = 0; channel < owners_.size(); ++channel) {
            if (owners_[channel] == &source) Mix_HaltChannel(static_cast<int>(channel));
        }
    }

    void refresh(const audio::Source& source) override {
        const int volume = mixer_volume(source);
        if (music_owner_ == &source && music_volume_ != volume) {
            Mix_VolumeMusic(volume);
            music_volume_ = volume;
        }
        for (std::size_t channel = 0; channel < owners_.size(); ++channel) {
            if (owners_[channel] != &source) continue;
            const int id = static_cast<int>(channel);
            if (!Mix_Playing(id)) owners_[channel] = nullptr;
            else if (Mix_Volume(id, -1) != volume) Mix_Volume(id, volume);
        }
    }

private:
    Mix_Chunk* load_chunk(const std::filesystem::path& file) {
        auto [slot, added] = chunks_.try_emplace(file, nullptr);
        if (added) {
            slot->second = Mix_LoadWAV(file.string().c_str());
            if (!slot->second) std::fprintf(stderr, "emblem: cannot load sound %s: %s\n", file.string().c_str(), Mix_GetError());
        }
        return slot->second;
    }

    Mix_Music* load_music(const std::filesystem::path& file) {
        auto [slot, added] = musics_.try_emplace(file, nullptr);
        if (added) {
            slot->second = Mix_LoadMUS(file.string().c_str());
            if (!slot->second) std::fprintf(stderr, "emblem: cannot load music %s: %s\n", file.string().c_str(), Mix_GetError());
        }
        return slot->second;
    }

    std::map<std::filesystem::path, Mix_Chunk*> chunks_;    // failed loads stay as null, tried once
    std::map<std::filesystem::path, Mix_Music*> musics_;
    std::vector<const audio::Source*> owners_;              // the source playing on each channel
    const audio::Source* music_owner_ = nullptr;
    int music_volume_ = -1;
};

} // namespace

int mixer_volume(const audio::Source& source) {
    if (source.mute) return 0;
    return static_cast<int>(std::lround(std::clamp(source.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

Result<std::unique_ptr<audio::Output>> try_open_mixer_output() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error{SDL_GetError()};
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Error error{Mix_GetError()};
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return error;
    }
    return std::unique_ptr<audio::Output>(std::make_unique<MixerOutput>());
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

} // namespace engine::sdl
