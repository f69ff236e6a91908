/*
 * Gets the addresses of SDL_mixer's functions and keeps them in one table for the whole program.
 * load either looks each name up in the shared library or, in the web build, fills the table from
 * the linked functions, and reports trouble as a text beside the table. try_load_mixer runs it
 * once and hands out a pointer to the table only when that text is empty.
 */
#include "mixer_library.h"

#include <dlfcn.h>

#include <string>

namespace engine::sdl::detail {

namespace {

// The table is complete only while error is empty; after a failure it can hold null pointers.
struct Loaded {
    MixerLibrary functions{};
    std::string error;
};

template <typename Function>
bool find(void* library, const char* name, Function& into, std::string& error) {
    into = reinterpret_cast<Function>(dlsym(library, name));
    // Only the first missing name is kept, although the lookups after it still run.
    if (!into && error.empty()) error = std::string("SDL_mixer has no ") + name;
    return into != nullptr;
}

#ifdef __EMSCRIPTEN__
// The web build links SDL_mixer in: its functions are there from the start.
Loaded load() {
    Loaded loaded;
    // Filled by position, so this order must match the order of the fields in MixerLibrary.
    loaded.functions = MixerLibrary{
        Mix_Init,      Mix_Quit,      Mix_OpenAudio,   Mix_CloseAudio,       Mix_AllocateChannels, Mix_LoadWAV_RW,
        Mix_LoadMUS,   Mix_FreeChunk, Mix_FreeMusic,   Mix_PlayChannelTimed, Mix_PlayMusic,        Mix_HaltChannel,
        Mix_HaltMusic, Mix_Volume,    Mix_VolumeMusic, Mix_Playing};
    return loaded;
}
#else
Loaded load() {
    Loaded loaded;
    // The library stays loaded for the rest of the program, as a linked one would.
    void* library = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        loaded.error = std::string("cannot load SDL_mixer (") + (why ? why : "unknown reason") + ")";
        return loaded;
    }
    MixerLibrary& f = loaded.functions;
    std::string& e = loaded.error;
    find(library, "Mix_Init", f.Init, e);
    find(library, "Mix_Quit", f.Quit, e);
    find(library, "Mix_OpenAudio", f.OpenAudio, e);
    find(library, "Mix_CloseAudio", f.CloseAudio, e);
    find(library, "Mix_AllocateChannels", f.AllocateChannels, e);
    find(library, "Mix_LoadWAV_RW", f.LoadWAV_RW, e);
    find(library, "Mix_LoadMUS", f.LoadMUS, e);
    find(library, "Mix_FreeChunk", f.FreeChunk, e);
    find(library, "Mix_FreeMusic", f.FreeMusic, e);
    find(library, "Mix_PlayChannelTimed", f.PlayChannelTimed, e);
    find(library, "Mix_PlayMusic", f.PlayMusic, e);
    find(library, "Mix_HaltChannel", f.HaltChannel, e);
    find(library, "Mix_HaltMusic", f.HaltMusic, e);
    find(library, "Mix_Volume", f.Volume, e);
    find(library, "Mix_VolumeMusic", f.VolumeMusic, e);
    find(library, "Mix_Playing", f.Playing, e);
    return loaded;
}
#endif

}   // namespace

Result<const MixerLibrary*> try_load_mixer() {
    static const Loaded loaded = load();   // thread-safe: the opener's thread is usually first
    // A failure is kept as well: later calls return the same error without trying again.
    if (!loaded.error.empty()) return Error{loaded.error};
    return &loaded.functions;
}

}   // namespace engine::sdl::detail
