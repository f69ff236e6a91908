#pragma once
// Sound through SDL_mixer: one-shot clips on free channels (they overlap), the looping clip of
// a music source on the music channel; a muted source plays at volume 0.
//
// Opening the audio device can take a tenth of a second or more (SDL tries PulseAudio, then
// ALSA, and waits for ALSA's device thread), so the window opens it with a SoundOpener once its
// first frame is shown, on a thread of the opener's own; the game never waits for it.
#include <functional>
#include <memory>
#include <thread>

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

/// A one-shot clip asked for before the device is open plays once it opens if it was asked
/// for at most this many seconds earlier; older ones are dropped (a click heard long after its
/// tap is worse than none). The music loop always starts, unless it was stopped meanwhile.
inline constexpr double kLateSoundLimit = 0.5;

/// Opens the audio device off the game's path. At once it installs a stand-in output on the
/// engine's audio that keeps what is asked for; start() opens the device on a thread; the first
/// frame after it opened plays what was kept (see kLateSoundLimit) and hands over to SDL_mixer.
/// Without a device: one line on standard error, as install_mixer_output, and silence. ALSA's
/// messages go to the engine's log instead of standard error.
class SoundOpener {
public:
    /// Seconds on a steady clock; tests give their own.
    using Clock = std::function<double()>;
    /// What opens the device, on the opener's thread (try_open_mixer_output; tests give their own).
    using Open = std::function<Result<std::unique_ptr<audio::Output>>()>;
    explicit SoundOpener(Engine& engine, Clock clock = {}, Open open = {});
    /// Never waits: an opening still under way is left to end on its own (its thread holds
    /// only what it shares with the stand-in output). The owner must then leave SDL as it is:
    /// the window ends the process without tearing SDL down (see opening()).
    ~SoundOpener();
    SoundOpener(const SoundOpener&) = delete;
    SoundOpener& operator=(const SoundOpener&) = delete;

    /// Starts opening the device; later calls do nothing.
    void start();
    /// Blocks until the opening has ended, whatever its outcome.
    void wait();
    /// True while the device is still being opened (started, not ended).
    bool opening() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    Open open_;
    std::thread thread_;
};

}   // namespace engine::sdl
