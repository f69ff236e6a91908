#pragma once
// Sound through SDL_mixer: one-shot clips on free channels (they overlap), the looping clip of
// a music source on the music channel; a muted source plays at volume 0.
#include <memory>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/result.h"

namespace engine::sdl {

/// SDL_mixer's volume (0 to 128) for a source: 0 when muted, its volume 0..1 scaled.
int mixer_volume(const audio::Source& source);

/// Opens the audio device. The error says why there is no sound (no device, no driver).
Result<std::unique_ptr<audio::Output>> try_open_mixer_output();

/// Installs the SDL_mixer output on the engine's audio. Without an audio device the game runs
/// silent: one line on standard error says so, and this returns false.
bool install_mixer_output(Engine& engine);

} // namespace engine::sdl
