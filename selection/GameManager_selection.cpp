// GameManager: the level screens of every category (progress, unlocking) and the logo grid of
// a level.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/UiAccess.h"

namespace emblem {

using namespace uiaccess;

namespace {

const std::vector<Logos> kNoLogos;

template <typename T>
T ValueAt(const std::vector<T>& list, std::size_t index, T fallback = {}) {
    return index < list.size() ? list[index] : fallback;
}

NodeRef RefAt(const std::vector<NodeRef>& list, std::size_t index) { return ValueAt(list, index, NodeRef{}); }

void ShowCount(const CategoryState& state, std::size_t i) {
    const std::int32_t found = ValueAt(state.found, i);
    const std::size_t logos = i < state.logos.size() ? state.logos[i].size() : 0;
    SetText(RefAt(state.progressTexts, i), std::to_string(found) + " / " + std::to_string(logos));
    if (NodeRef slider = RefAt(state.progressSliders, i)) {
        slider->active = true;
        if (slider->slider) slider->slider->value = static_cast<float>(found);
    }
}

// The unlock flag a level needs before its grid opens (level 1 is always open).
bool IsLocked(GameManager& game, const Category& category, std::int64_t levelNumber) {
    return levelNumber >= 2 && game.engine().prefs().get_int(keys::UnlockFlag(category, levelNumber)) == 0;
}

}   // namespace

// A level unlocks when the category total saved in the preferences reaches its threshold; the
// flag is saved once and never cleared. Level 1 is always open and has no flag.
void GameManager::RefreshLevelScreen(std::size_t index) {
    if (index >= categories.size()) return;
    CategoryState& state = categories[index];
    const Category& category = *state.category;
    engine::Prefs& prefs = engine().prefs();
    for (std::size_t i = 0; i < state.found.size(); ++i) {
        state.found[i] = prefs.get_int(keys::LevelFoundCounter(category, static_cast<std::int64_t>(i)));
    }

    for (std::size_t i = 1; i < state.progressTexts.size(); ++i) {
        const std::int64_t levelNumber = static_cast<std::int64_t>(i) + 1;
        const std::string flagKey = keys::UnlockFlag(category, levelNumber);
        if (i >= state.thresholds.size()) {
            engine().log().warning(std::string("level screen: no threshold for level ") + std::to_string(i + 1));
            continue;
        }
        const std::int64_t missing =
            static_cast<std::int64_t>(state.thresholds[i]) - prefs.get_int(keys::CategoryTotal(category));
        if (missing <= 0) prefs.set_int(flagKey, 1);

        if (prefs.get_int(flagKey) != 0) {
            ShowCount(state, i);
            SetActive(RefAt(state.playButtons, i), true);
            SetActive(RefAt(state.locks, i), false);
            SetActive(RefAt(state.decorations, i), false);
            if (Image* block = ImageOf(RefAt(state.blocks, i)); block && i < state.colours.size()) {
                block->color = state.colours[i];
            }
            continue;
        }
        const std::string locked = events.lockedLevelText ? events.lockedLevelText(missing) : std::to_string(missing);
        if (category.modes) engine().log().warning("ShowTextLogoToFindToDeblock i = " + std::to_string(i));
        else engine().log().info("TRAD : " + locked);
        SetText(RefAt(state.progressTexts, i), locked);
    }
    ShowCount(state, 0);
}

// The overall text counts against every logo of the category's catalogue, from the in-memory
// counters as the last level-screen refresh loaded them.
void GameManager::RefreshOverall(std::size_t index) {
    if (index >= categories.size()) return;
    const CategoryState& state = categories[index];
    std::int64_t sum = 0;
    for (std::int32_t found : state.found) sum += found;
    SetText(state.overallText, std::to_string(sum) + " / " + std::to_string(state.LogoTotal()));
}

void GameManager::RefreshUIChoixNivClass() { RefreshLevelScreen(0); }
void GameManager::RefreshUIChoixNivModes() { RefreshLevelScreen(1); }
void GameManager::RefreshLogoDeblockClass() { RefreshOverall(0); }
void GameManager::RefreshLogoDeblockModes() { RefreshOverall(1); }

namespace {

// Rebuilds a grid from nothing: one copy of the logo-button template per logo, in logo-index
// order, named by its index. Returns the number of buttons made.
int BuildGrid(GameManager& game, std::size_t category, const std::vector<Logos>& list, const std::string& flagPrefix) {
    const NodeRef& container = game.categories[category].grid;
    if (!container) return 0;
    engine::ui::destroy_children(*container);
    if (!game.prefabLogoButton) return 0;
    engine::Prefs& prefs = game.engine().prefs();
    int made = 0;
    for (std::size_t num = 0; num < list.size(); ++num) {
        engine::ui::Node& button = engine::ui::instantiate(*game.prefabLogoButton, *container);
        const bool found = prefs.get_int(flagPrefix + std::to_string(num)) != 0;
        if (Image* picture = button.image_at(2))
            picture->sprite = found ? list[num].spriteUnlock : list[num].spriteLock;
        if (Image* marker = button.image_at(4)) marker->enabled = found;
        ++made;
        button.name = std::to_string(num);
        if (!button.button) continue;
        // The tap carries the logo's index; the list is the category's own, which the set-up
        // recognises the level by.
        button.button->on_click.clear();
        button.button->on_click.push_back([&game, category, &list, num = static_cast<std::int32_t>(num)] {
            game.GeneratePuzzle(category, num, list, true);
        });
    }
    return made;
}

}   // namespace

void GameManager::OpenGrid(std::size_t index, std::int32_t levelIndex) {
    if (index >= categories.size()) return;
    const CategoryState& state = categories[index];
    const Category& category = *state.category;
    const bool modes = category.modes;
    logoCount = 0;
    // The level number is taken in 64 bits: no index, however large, may overflow into a level.
    if (levelIndex >= 1 && IsLocked(*this, category, std::int64_t{levelIndex} + 1)) {
        if (modes) engine().log().info("RETURN");
        return;
    }
    const std::vector<Logos>* list = state.ListAt(levelIndex);
    if (!list) {
        engine().log().warning(std::string(modes ? "EnterChoixLogoModes: no special-mode level index "
                                                 : "EnterChoixLogoClass: no classic level index ") +
                               std::to_string(levelIndex));
        return;
    }
    categoryActu = index;
    logoCount = BuildGrid(*this, index, *list, keys::FoundFlagPrefix(category, std::int64_t{levelIndex} + 1));
    RefreshGridHeader(index, levelIndex);
    Announce(events.gridOpened, category);
}

// The rebuild after a puzzle takes the level as `nivActu` holds it; an unknown level gives an
// empty grid, and the grid screen still comes back.
void GameManager::RebuildGrid(std::size_t index, std::int32_t niv) {
    if (index >= categories.size()) return;
    const CategoryState& state = categories[index];
    const Category& category = *state.category;
    engine().log().info(std::to_string(niv));
    const std::int64_t levelNumber = category.LevelNumberOf(niv);
    if (IsLocked(*this, category, levelNumber)) return;
    const std::vector<Logos>* list = state.ListOf(niv);
    BuildGrid(*this, index, list ? *list : kNoLogos, keys::FoundFlagPrefix(category, levelNumber));
    Announce(events.puzzleClosed, category);
}

void GameManager::RefreshGridHeader(std::size_t index, std::int32_t levelIndex) {
    if (index >= categories.size()) return;
    const CategoryState& state = categories[index];
    const std::int32_t* found = EntryOf(state.found, levelIndex);
    if (!found) {
        engine().log().warning(std::string(state.category->modes
                                               ? "RefreshTextChoixLogoModes: no special-mode level index "
                                               : "RefreshTextChoixLogoClass: no classic level index ") +
                               std::to_string(levelIndex));
        return;
    }
    SetText(state.gridCount, std::to_string(*found) + " / " + std::to_string(logoCount));
    SetText(state.gridLevel, std::to_string(std::int64_t{levelIndex} + 1));
}

void GameManager::EnterChoixLogoClass(std::int32_t value) { OpenGrid(0, value); }
void GameManager::EnterChoixLogoModes(std::int32_t value) { OpenGrid(1, value); }
void GameManager::QuitGameRefreshLogo(std::int32_t value) { RebuildGrid(0, value); }
void GameManager::QuitGameRefreshLogoModes(std::int32_t value) { RebuildGrid(1, value); }
void GameManager::RefreshTextChoixLogoClass(std::int32_t niv) { RefreshGridHeader(0, niv); }
void GameManager::RefreshTextChoixLogoModes(std::int32_t niv) { RefreshGridHeader(1, niv); }

}   // namespace emblem
