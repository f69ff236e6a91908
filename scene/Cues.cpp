/*
 * Plays the game's reactions on top of the scene, all timed from start times and the clock.
 * WrongAnswer, Found and ShowBanner each note a start time and draw the first step at once;
 * on_frame then calls RunFlash, RunFind and RunBanner, which work out every position and colour
 * afresh from the time elapsed. The resting colours and rects are kept apart from the nodes, so an
 * effect can be cut short and the node put back. Since find_ holds a single find, a new one must
 * end the one before it.
 */
#include "scene/Cues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "menus/ParametreManager.h"
#include "menus/XmlReader.h"
#include "scene/Look.h"

namespace emblem {

namespace {

constexpr double kFlashSeconds = 0.6;
constexpr double kPopSeconds = 0.25;
constexpr double kSettleSeconds = 0.35;
constexpr double kBurstSeconds = 0.6;
constexpr double kRiseSeconds = 0.6;
constexpr double kCountWaitSeconds = 0.4;   // a count read later just appears: all is over in 1 s
constexpr double kBannerSeconds = 1.5;
constexpr double kBannerSlideSeconds = 0.25;
constexpr float kSettleDrop = 50;
// The farthest particles travel this far from the picture's centre; the others stop at 70% or 85%
// of it.
constexpr float kBurstReach = 340;
constexpr float kBurstStart = 0.3f;   // of the picture's width, from its centre
constexpr int kParticles = 18;
constexpr float kParticleSize = 38;
constexpr Cues::Color kWarning = look::Rgb(0xF4A3A3);   // a soft red

float Clamp01(double t) { return static_cast<float>(std::clamp(t, 0.0, 1.0)); }

// Blends each channel, alpha included: t 0 gives the first colour, t 1 the second. Callers that
// need another alpha set it afterwards.
Cues::Color Mix(Cues::Color from, Cues::Color to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// The logo's scale over its pop: small, a little past full size, then full size.
float PopScale(float t) {
    // Both pieces give 1.08 at t 0.6, so the scale does not jump where they meet. Over a pop of
    // 0.25 s the peak falls at 0.15 s.
    if (t < 0.6f) return 0.8f + (1.08f - 0.8f) * engine::anim::ease(engine::anim::Easing::EaseOut, t / 0.6f);
    return 1.08f - 0.08f * engine::anim::ease(engine::anim::Easing::EaseInOut, (t - 0.6f) / 0.4f);
}

void SetTextAlpha(const engine::ui::NodeRef& node, float alpha) {
    if (node && node->text) node->text->color.a = alpha;
}

// Reads a whole number only if it fills the entire text: "120" gives 120, while "12a", an empty
// text or a number too big for 64 bits gives nothing.
std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}   // namespace

double Cues::Now() { return engine().runtime().time(); }

bool Cues::ReducedMotion() {
    const std::int32_t saved = engine().prefs().get_int(kReducedMotionKey);
    if (saved == 1 || saved == -1) return saved == 1;
    return engine().device().reduced_motion();
}

void Cues::ChangeMotion() {
    const bool reduce = !ReducedMotion();
    // Turned back on, the switch keeps motion even on a device that asks for less; elsewhere it
    // leaves the device's later wish free to count.
    const bool device = engine().device().reduced_motion();
    // On a device that asks for less motion, switching motion back on saves -1, because 0 would
    // follow the device and reduce it again. On any other device it saves 0.
    engine().prefs().set_int(kReducedMotionKey, reduce ? 1 : (device ? -1 : 0));
    // The picture is chosen by reading the preference again, so this must come after the save.
    ShowMotionSwitch();
}

void Cues::ShowMotionSwitch() {
    if (imageMotion && imageMotion->image) imageMotion->image->sprite = ReducedMotion() ? motionOff : motionOn;
}

void Cues::WrongAnswer(const Category& category) {
    if (!gameManager) return;
    // Each slot flashes from the warning colour back to its own; blank slots stay clear.
    for (const Flash& flash : flash_) {
        // A second wrong answer can arrive while the slots are still tinted. They get their own
        // colours back first, or the loop below would record a half-faded warning colour as the
        // resting one.
        if (flash.slot && flash.slot->image) flash.slot->image->color = flash.rest;
    }
    flash_.clear();
    for (const NodeRef& slot : gameManager->response) {
        if (slot && slot->image && slot->image->color.a > 0) flash_.push_back({slot, slot->image->color});
    }
    flashStart_ = Now();
    RunFlash(flashStart_);
    // Reduced motion drops only the shake; the flash, the sound and the vibration still happen.
    if (!ReducedMotion()) {
        if (engine::anim::Animator* shaker = category.modes ? animatorAnswerModes : animatorAnswer)
            shaker->set_trigger(kShakeTrigger);
    }
    if (parametreManager) parametreManager->PlayWrong();
    engine().device().vibrate(kVibrationMilliseconds);
}

// Squaring t holds the warning colour longer at first: halfway, at 0.3 s, a slot is only a quarter
// of the way back to its own colour.
void Cues::RunFlash(double now) {
    if (flash_.empty()) return;
    const float t = Clamp01((now - flashStart_) / kFlashSeconds);
    for (const Flash& flash : flash_) {
        if (flash.slot && flash.slot->image) flash.slot->image->color = Mix(kWarning, flash.rest, t * t);
    }
    if (t >= 1) flash_.clear();
}

void Cues::Found(const GameEvents::Found& find) {
    if (!gameManager) return;
    // This must run before find_ is overwritten, because it needs the old puzzle index to put that
    // screen's nodes back at rest.
    EndFind();
    const std::size_t index = find.category.modes ? 1 : 0;
    const CategoryState& state = gameManager->StateOf(find.category);
    // Level numbers start at 1 and the colours at index 0. A level without a colour in the list
    // falls back to the accent colour below.
    const std::int64_t levelIndex = find.category.LevelNumberOf(find.nivActu) - 1;
    find_ = FindEffects{.running = true,
                        .start = Now(),
                        .puzzle = index,
                        .niv = find.nivActu,
                        .num = find.num,
                        .modes = find.category.modes,
                        .colour = levelIndex >= 0 && levelIndex < static_cast<std::int64_t>(state.colours.size())
                                      ? state.colours[static_cast<std::size_t>(levelIndex)]
                                      : look::kAccent,
                        .reduced = ReducedMotion(),
                        .countArmed = true};
    Puzzle& puzzle = puzzles[index];
    if (!find_.reduced && puzzle.burst) {
        for (int i = 0; i < kParticles; ++i) {
            // Spreads the 18 particles evenly around the circle, 20 degrees apart.
            const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kParticles;
            // Neighbours get different distances, so the burst is not a plain ring: i % 3 of 0, 1
            // and 2 gives factors 0.7, 0.85 and 1, or 238, 289 and 340.
            const float reach = kBurstReach * (0.7f + 0.3f * static_cast<float>(i % 3) / 2);
            engine::ui::Node& particle = puzzle.burst->add_child("Particle");
            particle.image.emplace();
            particle.image->color = find_.colour;
            particle.image->corner_radius = kParticleSize / 2;
            // Keeps the offset from the picture's centre at the end of the flight; RunFind scales
            // it down for the earlier moments.
            particles_.push_back({particle.ref(), std::cos(angle) * reach, std::sin(angle) * reach});
        }
    }
    // Places everything at its starting point now, so the new particles already have a rect and
    // the picture its small size before the next on_frame.
    RunFind(find_.start);

    // A finished level and an opened one share one banner.
    std::string text;
    if (find.levelDone) text = BannerText("levelDone", find.category.LevelNumberOf(find.nivActu));
    if (find.opensLevel > 0) {
        if (!text.empty()) text += "\n";
        text += BannerText("levelOpened", find.opensLevel);
        const std::size_t opened = static_cast<std::size_t>(find.opensLevel - 1);
        if (opened < state.colours.size()) find_.colour = state.colours[opened];
    }
    if (!text.empty()) ShowBanner(text, find_.colour);
}

void Cues::RunFind(double now) {
    if (!find_.running) return;
    // Found sets running only after it has checked gameManager for null, so the pointer can be
    // followed here.
    GameManager& game = *gameManager;
    // The player moved on (next logo, back, another puzzle): every effect ends where it rests.
    if (!game.responseToFind || game.isOnModes != find_.modes || game.nivActu != find_.niv ||
        game.numActu != find_.num) {
        EndFind();
        return;
    }
    Puzzle& puzzle = puzzles[find_.puzzle];
    const double elapsed = now - find_.start;

    if (puzzle.picture) {
        const float t = Clamp01(elapsed / kPopSeconds);
        const float scale = find_.reduced ? 1 : PopScale(t);
        const engine::ui::Rect& rest = puzzle.pictureRect;
        // Scales around the centre by moving the corner in by half of the lost size: a width of
        // 200 at scale 0.8 becomes 160 and x moves right by 20. At the end the stored rect is used
        // as it is.
        puzzle.picture->rect =
            t < 1 ? engine::ui::Rect{rest.x + rest.width * (1 - scale) / 2, rest.y + rest.height * (1 - scale) / 2,
                                     rest.width * scale, rest.height * scale}
                  : rest;
    }
    if (puzzle.name) {
        const float t = Clamp01(elapsed / kSettleSeconds);
        const float settled = engine::anim::ease(engine::anim::Easing::EaseOut, t);
        puzzle.name->offset_y = find_.reduced ? 0 : kSettleDrop * (1 - settled);
        if (puzzle.name->text) {
            // The name comes in the level's colour and settles to the text colour.
            puzzle.name->text->color = t < 1 ? Mix(find_.colour, look::kText, settled) : look::kText;
            // The blend above also writes alpha, so this comes after it. The name starts at 0.2
            // and is fully opaque once it has settled by 0.8, before it stops moving.
            puzzle.name->text->color.a = find_.reduced ? 1 : std::min(1.0f, 0.2f + settled);
        }
    }
    {
        const float t = Clamp01(elapsed / kBurstSeconds);
        const float out = engine::anim::ease(engine::anim::Easing::EaseOut, t);
        const engine::ui::Rect& rest = puzzle.pictureRect;
        // The start is a share of the full flight. With a picture 340 wide it is 0.3, so a
        // particle that ends 340 from the centre starts 102 from it, and out then carries the
        // share from 0.3 to 1.
        const float from = kBurstStart * rest.width / kBurstReach;
        for (const Particle& particle : particles_) {
            if (!particle.node) continue;
            // Each particle shrinks from 38 to 15.2 while it fades; taking off half the size below
            // keeps it centred on its path.
            const float size = kParticleSize * (1 - 0.6f * t);
            const float reach = from + (1 - from) * out;
            particle.node->rect = {rest.x + rest.width / 2 + particle.dx * reach - size / 2,
                                   rest.y + rest.height / 2 + particle.dy * reach - size / 2, size, size};
            if (particle.node->image) particle.node->image->color.a = 1 - t;
        }
        if (t >= 1) {
            for (const Particle& particle : particles_) {
                if (particle.node) engine::ui::destroy(*particle.node);
            }
            particles_.clear();
        }
    }

    // The count of players rises from 0 to its value once it is read.
    if (find_.countArmed && puzzle.count && puzzle.countRise) {
        const std::string shown = puzzle.count->text ? puzzle.count->text->text : "";
        // A negative start means that the rise has not begun. A text that is no number, or is zero
        // or less, is tried again on each frame until 0.4 s have passed, then the rise is given
        // up.
        if (find_.countStart < 0) {
            if (const auto value = Number(shown); value && *value > 0) {
                find_.countStart = now;
                find_.countTarget = *value;
            } else if (elapsed > kCountWaitSeconds) {
                find_.countArmed = false;
            }
        }
        if (find_.countStart >= 0) {
            const float t = Clamp01((now - find_.countStart) / kRiseSeconds);
            const auto value = static_cast<std::int64_t>(std::llround(
                static_cast<double>(find_.countTarget) * engine::anim::ease(engine::anim::Easing::EaseOut, t)));
            // If the count's text changes during the rise, it no longer equals the target: the
            // rise stops and the real count shows again.
            const bool rising = t < 1 && shown == std::to_string(find_.countTarget);
            puzzle.countRise->active = rising;
            if (puzzle.countRise->text) {
                puzzle.countRise->text->text = std::to_string(value);
                if (puzzle.count->text) puzzle.countRise->text->color = puzzle.count->text->color;
                // The colour copied from the count carries the alpha of 0 it was given on an
                // earlier frame of the rise, so alpha has to be set back to 1 here.
                puzzle.countRise->text->color.a = 1;
            }
            SetTextAlpha(puzzle.count, rising ? 0 : 1);
            if (!rising) find_.countArmed = false;
        }
    }

    const bool countDone = !find_.countArmed;
    // The longest of the three lasts 0.6 s, but a rise that starts at 0.4 s runs until 1.0 s, so
    // the count can hold the find open longer.
    if (elapsed >= std::max({kPopSeconds, kSettleSeconds, kBurstSeconds}) && countDone) EndFind();
}

// Destroys the particles even when no find is running, then returns the picture, name and count to
// rest. Calling it again does no harm, since the list is empty and running is false by then.
void Cues::EndFind() {
    for (const Particle& particle : particles_) {
        if (particle.node) engine::ui::destroy(*particle.node);
    }
    particles_.clear();
    if (!find_.running) return;
    find_.running = false;
    Puzzle& puzzle = puzzles[find_.puzzle];
    if (puzzle.picture) puzzle.picture->rect = puzzle.pictureRect;
    if (puzzle.name) {
        puzzle.name->offset_y = 0;
        if (puzzle.name->text) puzzle.name->text->color = look::kText;
    }
    if (puzzle.countRise) puzzle.countRise->active = false;
    // A find cut off during the rise leaves the real count transparent, so it is made visible
    // again here.
    SetTextAlpha(puzzle.count, 1);
}

std::string Cues::BannerText(const char* key, std::int64_t level) {
    const auto language = static_cast<std::size_t>(xmlReader ? xmlReader->currentLanguage : 0);
    std::string text;
    // Tries the current language, then language 1, then language 0, and takes the first that has
    // the key. An index outside the list is skipped.
    for (std::size_t candidate : {language, std::size_t{1}, std::size_t{0}}) {
        if (candidate >= bannerTexts.size()) continue;
        if (auto found = bannerTexts[candidate].find(key); found != bannerTexts[candidate].end()) {
            text = found->second;
            break;
        }
    }
    // With no text found, the banner still shows the bare level number.
    if (text.empty()) text = "{n}";
    const std::string number = std::to_string(level);
    // Only the first "{n}" is replaced, and 3 is its length.
    if (auto at = text.find("{n}"); at != std::string::npos) text.replace(at, 3, number);
    return text;
}

// A banner that is still showing is taken over: its text, colour and start time are replaced.
void Cues::ShowBanner(const std::string& text, Color colour) {
    if (!banner) return;
    if (auto* label = banner->first_text()) label->text = text;
    if (banner->image) banner->image->color = Mix(colour, look::kText, 0.35f);
    banner->active = true;
    bannerStart_ = Now();
    // The motion setting is fixed for the whole banner, so using the switch meanwhile cannot turn
    // a slide into a fade halfway.
    bannerReduced_ = ReducedMotion();
    RunBanner(bannerStart_);
}

void Cues::RunBanner(double now) {
    if (bannerStart_ < 0 || !banner) return;
    const double elapsed = now - bannerStart_;
    if (elapsed >= kBannerSeconds) {
        banner->active = false;
        banner->offset_y = 0;
        bannerStart_ = -1;
        return;
    }
    // In from above and back up; with reduced motion it fades in and out where it rests.
    const double edge = std::min(elapsed, kBannerSeconds - elapsed);
    const float shown = engine::anim::ease(engine::anim::Easing::EaseOut, Clamp01(edge / kBannerSlideSeconds));
    // The banner's bottom edge, which is how far it must move up to leave the top: with y 40 and
    // height 120 it starts at an offset of -160.
    const float height = banner->rect.y + banner->rect.height;
    banner->offset_y = bannerReduced_ ? 0 : -height * (1 - shown);
    const float alpha = bannerReduced_ ? shown : 1;
    if (banner->image) banner->image->color.a = alpha;
    if (auto* label = banner->first_text()) label->color.a = alpha;
}

void Cues::Settle() {
    RunFlash(flashStart_ + kFlashSeconds);
    EndFind();
    if (bannerStart_ >= 0) RunBanner(bannerStart_ + kBannerSeconds);
}

void Cues::on_first_frame() { ShowMotionSwitch(); }

void Cues::on_frame() {
    // One reading of the clock serves all three, so they agree on the moment being drawn.
    const double now = Now();
    RunFlash(now);
    RunFind(now);
    RunBanner(now);
}

void Cues::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(animatorAnswer).ENGINE_FIELD(animatorAnswerModes).ENGINE_FIELD(banner);
    info.ENGINE_FIELD(imageMotion).ENGINE_FIELD(motionOn).ENGINE_FIELD(motionOff);
    info.ENGINE_OPERATION(Settle).ENGINE_OPERATION(ChangeMotion);
}

}   // namespace emblem
