#pragma once
// Screen animators. Game code fires named triggers; what a trigger plays is data: a clip that
// moves the animator's target object from one offset to another with an easing.
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ui.h"

namespace engine::anim {

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

/// Parses "linear", "ease-in", "ease-out" or "ease-in-out".
std::optional<Easing> parse_easing(std::string_view name);
/// The eased progress for a linear progress t in 0..1.
float ease(Easing easing, float t);

/// One slide: the target's offset goes from `from` to `to` over `duration` seconds. A shake
/// adds `swings` side-to-side swings of up to `swing` pixels on x, dying away by the end.
struct Clip {
    float from_x = 0, from_y = 0;
    float to_x = 0, to_y = 0;
    float duration = 0.3f;
    Easing easing = Easing::EaseOut;
    float swing = 0;
    int swings = 0;
};

/// The shake's share of a clip's x offset at linear progress t in 0..1 (0 at both ends).
float swing_offset(const Clip& clip, float t);

class Animator {
public:
    Animator(std::string label, ui::NodeRef target) : label_(std::move(label)), target_(std::move(target)) {}

    /// The name the trigger record uses, e.g. "MenuManager.animatorMenu".
    const std::string& label() const { return label_; }
    const ui::NodeRef& target() const { return target_; }

    /// Sets what `trigger` plays. A trigger without a clip is recorded and does nothing.
    void set_clip(std::string trigger, Clip clip) { clips_[std::move(trigger)] = clip; }
    const Clip* clip(std::string_view trigger) const;

    /// Fires a trigger: it is recorded at once and played at the animator's next update.
    /// Fired again before that update, it still gives one move.
    void set_trigger(std::string_view trigger);

    /// Advances the running clip and starts a pending one (the last trigger fired wins).
    void update(double seconds);
    bool playing() const { return playing_ != nullptr; }
    /// Where the target rests once the running or waiting slide ends: the clip's end offset,
    /// or the target's current offset when nothing moves it.
    std::pair<float, float> rest_offset() const;

private:
    friend class Animators;
    std::string label_;
    ui::NodeRef target_;
    std::map<std::string, Clip, std::less<>> clips_;
    std::string pending_;
    bool has_pending_ = false;
    const Clip* playing_ = nullptr;
    double elapsed_ = 0;
    std::vector<std::string>* fired_log_ = nullptr;
};

/// The engine's animation system: owns every animator and keeps the record of fired triggers.
class Animators {
public:
    /// Makes an animator that moves `target` (usually a screen layer).
    Animator& create(std::string label, ui::NodeRef target);
    /// Advances every animator; the runtime calls it once per frame.
    void update(double seconds);
    /// True while any animator plays a clip or has a trigger waiting.
    bool busy() const;
    /// Runs `visit` with every animated object moved to where its slide ends, then puts them
    /// back: a tap during a slide reaches what will be under it in its final place.
    void at_rest(const std::function<void()>& visit) const;
    /// Every trigger fired since the previous call, oldest first, as "label TRIGGER".
    std::vector<std::string> take_fired();

private:
    std::vector<std::unique_ptr<Animator>> animators_;
    std::vector<std::string> fired_;
};

}   // namespace engine::anim
