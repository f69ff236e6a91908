/*
 * Plays clips that move a node's offset from one place to another with easing and an optional
 * swing. set_trigger() only notes a name; the next update() starts the clip of that name and
 * writes the offsets. Animators owns the animators, shares one log of fired triggers among them,
 * and can show the scene briefly as it will stand at rest.
 */
#include "engine/anim.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>

namespace engine::anim {

std::optional<Easing> parse_easing(std::string_view name) {
    if (name == "linear") return Easing::Linear;
    if (name == "ease-in") return Easing::EaseIn;
    if (name == "ease-out") return Easing::EaseOut;
    if (name == "ease-in-out") return Easing::EaseInOut;
    return std::nullopt;
}

// The two halves of EaseInOut meet at 0.5: t 0.25 gives 0.125 and t 0.75 gives 0.875.
float ease(Easing easing, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (easing) {
    case Easing::Linear: return t;
    case Easing::EaseIn: return t * t;
    case Easing::EaseOut: return 1 - (1 - t) * (1 - t);
    case Easing::EaseInOut: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

// The swing fades to 0 at t 1, so it never shifts the end position. With swing 10 and 2 swings, t
// 0.125 gives 10 * 0.875 * 1 = 8.75.
float swing_offset(const Clip& clip, float t) {
    if (clip.swings <= 0 || clip.swing == 0) return 0;
    t = std::clamp(t, 0.0f, 1.0f);
    return clip.swing * (1 - t) * std::sin(2 * std::numbers::pi_v<float> * static_cast<float>(clip.swings) * t);
}

// playing_ keeps this pointer, so a clip must stay in clips_ while it plays.
const Clip* Animator::clip(std::string_view trigger) const {
    auto found = clips_.find(trigger);
    return found == clips_.end() ? nullptr : &found->second;
}

// Only the last trigger before an update counts, but each one is logged, even if no clip has its
// name.
void Animator::set_trigger(std::string_view trigger) {
    if (fired_log_) fired_log_->push_back(label_ + " " + std::string(trigger));
    pending_.assign(trigger);
    has_pending_ = true;
}

void Animator::update(double seconds) {
    // The running clip advances first; a clip started now shows its first position this frame.
    if (playing_) elapsed_ += seconds;
    if (has_pending_) {
        has_pending_ = false;
        // A trigger without a clip is dropped, and the running clip goes on.
        if (const Clip* next = clip(pending_)) {
            playing_ = next;
            elapsed_ = 0;
        }
    }
    if (!playing_) return;

    const Clip& clip = *playing_;
    // A clip without a duration jumps straight to its end.
    const float t = clip.duration > 0 ? static_cast<float>(std::min(1.0, elapsed_ / clip.duration)) : 1.0f;
    const float progress = ease(clip.easing, t);
    // If the node is gone, the clip still runs out, so the animator does not stay busy.
    if (ui::Node* node = target_.get()) {
        node->offset_x = clip.from_x + (clip.to_x - clip.from_x) * progress + swing_offset(clip, t);
        node->offset_y = clip.from_y + (clip.to_y - clip.from_y) * progress;
    }
    if (t >= 1) playing_ = nullptr;
}

// A waiting trigger's clip comes before the running one, as the next update would replace it. With
// neither, the node already rests where it is.
std::pair<float, float> Animator::rest_offset() const {
    const Clip* ending = has_pending_ ? clip(pending_) : nullptr;
    if (!ending) ending = playing_;
    if (ending) return {ending->to_x, ending->to_y};
    const ui::Node* node = target_.get();
    return node ? std::pair{node->offset_x, node->offset_y} : std::pair{0.0f, 0.0f};
}

// Sets the nodes to their rest offsets for the length of visit(), which must not destroy them, as
// raw pointers are kept. If a node at 3 is moved to 10, its second animator records 10; undoing
// backwards ends at 3.
void Animators::at_rest(const std::function<void()>& visit) const {
    struct Moved {
        ui::Node* node;
        float x, y;
    };
    std::vector<Moved> moved;
    for (const auto& animator : animators_) {
        ui::Node* node = animator->target().get();
        if (!node) continue;
        moved.push_back({node, node->offset_x, node->offset_y});
        std::tie(node->offset_x, node->offset_y) = animator->rest_offset();
    }
    visit();
    // Put them back in reverse, so an object moved by two animators ends where it was.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        it->node->offset_x = it->x;
        it->node->offset_y = it->y;
    }
}

Animator& Animators::create(std::string label, ui::NodeRef target) {
    // Each animator has its own allocation, so the returned reference stays valid when the vector
    // grows.
    animators_.push_back(std::make_unique<Animator>(std::move(label), std::move(target)));
    // Points into this object, which must therefore stay in place while its animators are in use.
    animators_.back()->fired_log_ = &fired_;
    return *animators_.back();
}

void Animators::update(double seconds) {
    for (const auto& animator : animators_) animator->update(seconds);
}

// A waiting trigger counts as busy although its clip has not started yet.
bool Animators::busy() const {
    return std::any_of(animators_.begin(), animators_.end(),
                       [](const auto& animator) { return animator->playing() || animator->has_pending_; });
}

std::vector<std::string> Animators::take_fired() { return std::exchange(fired_, {}); }

}   // namespace engine::anim
