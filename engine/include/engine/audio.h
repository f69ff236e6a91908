#pragma once
// Audio sources. The state (mute, volume, clips started) lives here, so the game and its tests
// work without a sound device; an Output (engine/sdl/ uses SDL_mixer) makes it heard.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine::audio {

class Source;

/// What actually plays sound. A muted source still calls it: the output plays at volume 0.
class Output {
public:
    virtual ~Output() = default;
    /// A clip starts on `source` (overlapping whatever already plays for a one-shot).
    virtual void play(const Source& source, const std::string& clip, const std::filesystem::path& file,
                      bool one_shot) = 0;
    /// The source stops its looping clip.
    virtual void stop(const Source& source) = 0;
    /// Mute or volume of `source` changed; called once per frame for every source.
    virtual void refresh(const Source& source) = 0;
};

class Source {
public:
    explicit Source(std::string label) : label_(std::move(label)) {}

    const std::string& label() const { return label_; }
    bool mute = false;
    float volume = 1.0f;
    bool loop = false;
    std::string clip;   // the clip play() starts (the music source's loop)

    /// Plays `clip_name` once, overlapping any sound already playing on this source.
    void play_one_shot(const std::string& clip_name);
    /// Starts `clip` (looping when `loop`).
    void play();
    void stop();
    bool playing() const { return playing_; }

    /// Clips started since the previous call, oldest first.
    std::vector<std::string> take_started();

private:
    friend class Audio;
    std::string label_;
    std::vector<std::string> started_;
    bool playing_ = false;
    class Audio* audio_ = nullptr;
};

class Audio {
public:
    Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;
    ~Audio();

    Source& create_source(std::string label);
    /// Registers the file of a clip name.
    void register_clip(std::string name, std::filesystem::path file) { clips_[std::move(name)] = std::move(file); }
    const std::filesystem::path* clip_file(const std::string& name) const;

    /// Replaces the output (none: silent).
    void set_output(std::unique_ptr<Output> output);
    Output* output() const { return output_.get(); }

    /// Pushes mute and volume to the output; the runtime calls it once per frame.
    void update();

private:
    friend class Source;
    void started(Source& source, const std::string& clip, bool one_shot);
    void stopped(Source& source);

    std::vector<std::unique_ptr<Source>> sources_;
    std::map<std::string, std::filesystem::path> clips_;
    std::unique_ptr<Output> output_;
};

}   // namespace engine::audio
