#pragma once
// SDL_mixer, loaded when the sound is opened rather than when the program starts (internal): it
// brings some thirty libraries of its own (MIDI, MOD, FLAC, JACK, ...) whose loading the first
// frame need not wait for.
#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/result.h"

namespace engine::sdl::detail {

struct MixerLibrary {
    int (*Init)(int flags);
    void (*Quit)();
    int (*OpenAudio)(int frequency, Uint16 format, int channels, int chunk_size);
    void (*CloseAudio)();
    int (*AllocateChannels)(int channels);
    Mix_Chunk* (*LoadWAV_RW)(SDL_RWops* source, int free_source);
    Mix_Music* (*LoadMUS)(const char* file);
    void (*FreeChunk)(Mix_Chunk* chunk);
    void (*FreeMusic)(Mix_Music* music);
    int (*PlayChannelTimed)(int channel, Mix_Chunk* chunk, int loops, int ticks);
    int (*PlayMusic)(Mix_Music* music, int loops);
    int (*HaltChannel)(int channel);
    int (*HaltMusic)();
    int (*Volume)(int channel, int volume);
    int (*VolumeMusic)(int volume);
    int (*Playing)(int channel);
};

/// SDL_mixer's functions, loaded on the first call (any thread). The error says why not.
Result<const MixerLibrary*> try_load_mixer();

}   // namespace engine::sdl::detail
