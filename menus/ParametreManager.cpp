/*
 * Keeps the sound-effects and music switches in the saved preferences and mirrors each one in a
 * sprite and in the mute flag of an audio source. The saved value is the reference: the first
 * frame applies it, and a switch reads it, writes its opposite and then updates sprite and source.
 * The three short sounds share the effects source, so each sets its own volume before it plays.
 */
#include "menus/ParametreManager.h"

#include <string_view>

#include "engine/engine.h"

namespace emblem {

namespace {

constexpr std::string_view kSoundsMutedKey = "SonIsMute";
constexpr std::string_view kMusicMutedKey = "MusiqueIsMute";
constexpr float kClickVolume = 1.0f;
constexpr float kWinVolume = 0.6f;
constexpr float kWrongVolume = 0.7f;

void SetSprite(const engine::ui::NodeRef& node, const std::string& sprite) {
    if (node && node->image) node->image->sprite = sprite;
}

void SetMute(engine::audio::Source* source, bool mute) {
    if (source) source->mute = mute;
}

// Only the value 1 means muted: any other saved value (a damaged store) counts as on.
bool IsMuted(const engine::Prefs& prefs, std::string_view key) { return prefs.get_int(key) == 1; }

}   // namespace

// Only the muted case is applied; a switch that is on keeps the sprite and mute flag the scene
// gave it.
void ParametreManager::on_first_frame() {
    const engine::Prefs& prefs = engine().prefs();
    if (IsMuted(prefs, kSoundsMutedKey)) {
        SetSprite(imageSons, sonsMute);
        SetMute(audioSourceSons, true);
    }
    if (IsMuted(prefs, kMusicMutedKey)) {
        SetSprite(imageMusique, musiqueMute);
        SetMute(audioSourceMusique, true);
    }
}

// The new state comes from the store, not from the source. A saved 0 gives muted = false, so 1 is
// saved, sonsMute is shown and the source is muted; the next call undoes all three.
void ParametreManager::ChangeSons() {
    engine::Prefs& prefs = engine().prefs();
    const bool muted = IsMuted(prefs, kSoundsMutedKey);
    prefs.set_int(kSoundsMutedKey, muted ? 0 : 1);
    SetSprite(imageSons, muted ? sonsOpen : sonsMute);
    SetMute(audioSourceSons, !muted);
}

void ParametreManager::ChangeMusique() {
    engine::Prefs& prefs = engine().prefs();
    const bool muted = IsMuted(prefs, kMusicMutedKey);
    prefs.set_int(kMusicMutedKey, muted ? 0 : 1);
    SetSprite(imageMusique, muted ? musiqueOpen : musiqueMute);
    SetMute(audioSourceMusique, !muted);
}

// A muted source still starts its clips: the output plays them at volume 0.
void ParametreManager::PlayClick() {
    if (!audioSourceSons) return;
    audioSourceSons->volume = kClickVolume;
    // The check must come before the draw, since an empty list has no index to pick.
    if (click.empty()) {
        engine().log().warning("ParametreManager.click holds no clip; the click plays nothing");
        return;
    }
    // The index is used without a check, which relies on the upper bound being left out: with 3
    // clips it may be 0, 1 or 2.
    const int index = engine().device().random_range(0, static_cast<int>(click.size()));
    audioSourceSons->play_one_shot(click[static_cast<std::size_t>(index)]);
}

void ParametreManager::PlayWin() {
    if (!audioSourceSons) return;
    audioSourceSons->volume = kWinVolume;
    audioSourceSons->play_one_shot(win);
}

void ParametreManager::PlayWrong() {
    // With no clip set, this returns before the shared volume is changed.
    if (!audioSourceSons || wrong.empty()) return;
    audioSourceSons->volume = kWrongVolume;
    audioSourceSons->play_one_shot(wrong);
}

void ParametreManager::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(imageSons)
        .ENGINE_FIELD(imageMusique)
        .ENGINE_FIELD(sonsOpen)
        .ENGINE_FIELD(sonsMute)
        .ENGINE_FIELD(musiqueOpen)
        .ENGINE_FIELD(musiqueMute)
        .ENGINE_FIELD(audioSourceMusique)
        .ENGINE_FIELD(audioSourceSons)
        .ENGINE_FIELD(click)
        .ENGINE_FIELD(win)
        .ENGINE_FIELD(wrong)
        .ENGINE_OPERATION(ChangeSons)
        .ENGINE_OPERATION(ChangeMusique)
        .ENGINE_OPERATION(PlayClick)
        .ENGINE_OPERATION(PlayWin)
        .ENGINE_OPERATION(PlayWrong);
}

}   // namespace emblem
