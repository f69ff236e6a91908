// GameManager: the level screens of both categories (progress, unlocking) and the logo grid of
// a level.
#include <numeric>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/UiAccess.h"
#include "menus/MenuManager.h"
#include "menus/XmlReader.h"

namespace emblem {

using namespace uiaccess;

namespace {

const std::vector<Logos> kNoLogos;

template <typename T>
T ValueAt(const std::vector<T>& list, std::size_t index, T fallback = {}) {
    return index < list.size() ? list[index] : fallback;
}

NodeRef RefAt(const std::vector<NodeRef>& list, std::size_t index) { return ValueAt(list, index, NodeRef{}); }

void ShowCount(const CategoryScreens& screen, std::size_t i, std::size_t logos) {
    const std::int32_t found = ValueAt(screen.levelCounters, i);
    SetText(RefAt(screen.progressTexts, i), std::to_string(found) + " / " + std::to_string(logos));
    if (NodeRef slider = RefAt(screen.progressSliders, i)) {
        slider->active = true;
        if (slider->slider) slider->slider->value = static_cast<float>(found);
    }
}

// A level unlocks when the category total saved in the preferences reaches its threshold; the
// flag is saved once and never cleared. Level 1 is always open and has no flag.
void RefreshLevelScreen(GameManager& game, const CategoryScreens& screen) {
    const Category& category = screen.category;
    engine::Prefs& prefs = game.engine().prefs();
    for (std::size_t i = 0; i < screen.levelCounters.size(); ++i) {
        screen.levelCounters[i] = prefs.get_int(keys::LevelFoundCounter(category, static_cast<std::int64_t>(i)));
    }
    const std::string before = game.xmlReader ? game.xmlReader->trouvez : "";
    const std::string after = game.xmlReader ? game.xmlReader->countNiv : "";
    auto listOf = [&](std::size_t i) {
        const std::vector<Logos>* list = game.ListOf(category, category.NivActuOf(static_cast<std::int32_t>(i)));
        return list ? list->size() : 0;
    };

    for (std::size_t i = 1; i < screen.progressTexts.size(); ++i) {
        const std::string flagKey = keys::UnlockFlag(category, static_cast<std::int64_t>(i) + 1);
        if (i >= screen.thresholds.size()) {
            game.engine().log().warning(std::string("level screen: no threshold for level ") + std::to_string(i + 1));
            continue;
        }
        const std::int64_t missing =
            static_cast<std::int64_t>(screen.thresholds[i]) - prefs.get_int(keys::CategoryTotal(category));
        if (missing <= 0) prefs.set_int(flagKey, 1);

        if (prefs.get_int(flagKey) != 0) {
            ShowCount(screen, i, listOf(i));
            SetActive(RefAt(screen.playButtons, i), true);
            SetActive(RefAt(screen.locks, i), false);
            SetActive(RefAt(screen.decorations, i), false);
            if (Image* block = ImageOf(RefAt(screen.blocks, i)); block && i < screen.colours.size()) {
                block->color = screen.colours[i];
            }
            continue;
        }
        const std::string locked =
            game.xmlReader ? game.xmlReader->LockedLevelText(missing) : before + std::to_string(missing) + after;
        if (category.modes) game.engine().log().warning("ShowTextLogoToFindToDeblock i = " + std::to_string(i));
        else game.engine().log().info("TRAD : " + locked);
        SetText(RefAt(screen.progressTexts, i), locked);
    }
    ShowCount(screen, 0, listOf(0));
}

// The overall text counts against the category's fixed total (ten levels of 20, or five), from
// the in-memory counters as the last level-screen refresh loaded them.
void RefreshOverall(const CategoryScreens& screen) {
    const auto sum = std::accumulate(screen.levelCounters.begin(), screen.levelCounters.end(), std::int64_t{0});
    SetText(screen.overallText, std::to_string(sum) + " / " + std::to_string(screen.category.overallTotal));
}

}   // namespace

void GameManager::RefreshUIChoixNivClass() { RefreshLevelScreen(*this, Screens(false)); }
void GameManager::RefreshUIChoixNivModes() { RefreshLevelScreen(*this, Screens(true)); }
void GameManager::RefreshLogoDeblockClass() { RefreshOverall(Screens(false)); }
void GameManager::RefreshLogoDeblockModes() { RefreshOverall(Screens(true)); }

namespace {

// Rebuilds a grid from nothing: one copy of the logo-button template per logo, in logo-index
// order, named by its index. Returns the number of buttons made.
int BuildGrid(GameManager& game, const NodeRef& container, const std::vector<Logos>& list,
              const std::string& flagPrefix, bool modes) {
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
        // The handler reads the index back from the name when tapped; the list is the
        // catalogue list itself, which the set-up recognises the level by.
        button.button->on_click.clear();
        button.button->on_click.push_back([&game, self = button.ref(), &list, modes] {
            if (!self) return;
            if (auto n = ParsePosition(self->name)) game.GenerateGame(*n, list, true, modes);
        });
    }
    return made;
}

}   // namespace

namespace {

// The unlock flag a level needs before its grid opens (level 1 is always open).
bool IsLocked(GameManager& game, const Category& category, std::int64_t levelNumber) {
    return levelNumber >= 2 && game.engine().prefs().get_int(keys::UnlockFlag(category, levelNumber)) == 0;
}

void EnterGrid(GameManager& game, bool modes, std::int32_t levelIndex) {
    const CategoryScreens screens = game.Screens(modes);
    const Category& category = screens.category;
    game.logoCount = 0;
    // The level number is taken in 64 bits: no index, however large, may overflow into a level.
    if (levelIndex >= 1 && IsLocked(game, category, std::int64_t{levelIndex} + 1)) {
        if (modes) game.engine().log().info("RETURN");
        return;
    }
    const std::vector<Logos>* list = levelIndex >= 0 && levelIndex < category.levels
                                         ? game.ListOf(category, category.NivActuOf(levelIndex))
                                         : nullptr;
    if (!list) {
        game.engine().log().warning(std::string(modes ? "EnterChoixLogoModes: no special-mode level index "
                                                      : "EnterChoixLogoClass: no classic level index ") +
                                    std::to_string(levelIndex));
        return;
    }
    game.logoCount =
        BuildGrid(game, screens.grid, *list, keys::FoundFlagPrefix(category, std::int64_t{levelIndex} + 1), modes);
    if (modes) {
        game.RefreshTextChoixLogoModes(levelIndex);
        if (game.menuManager) game.menuManager->EnterChoixLogoModes();
    } else {
        game.RefreshTextChoixLogoClass(levelIndex);
        if (game.menuManager) game.menuManager->EnterChoixLogo();
    }
}

// The rebuild after a puzzle takes the level as `nivActu` holds it; an unknown level gives an
// empty grid, and the grid screen still comes back.
void RebuildGridAfterPuzzle(GameManager& game, bool modes, std::int32_t nivActu) {
    const CategoryScreens screens = game.Screens(modes);
    const Category& category = screens.category;
    game.engine().log().info(std::to_string(nivActu));
    const std::int64_t levelNumber = category.LevelNumberOf(nivActu);
    if (IsLocked(game, category, levelNumber)) return;
    const std::vector<Logos>* list = game.ListOf(category, nivActu);
    BuildGrid(game, screens.grid, list ? *list : kNoLogos, keys::FoundFlagPrefix(category, levelNumber), modes);
    if (game.menuManager) modes ? game.menuManager->QuitGameModes() : game.menuManager->QuitGameClass();
}

void RefreshGridHeader(GameManager& game, bool modes, std::int32_t levelIndex) {
    const CategoryScreens screens = game.Screens(modes);
    const std::int32_t* found = EntryOf(screens.levelCounters, levelIndex);
    if (!found) {
        game.engine().log().warning(std::string(modes ? "RefreshTextChoixLogoModes: no special-mode level index "
                                                      : "RefreshTextChoixLogoClass: no classic level index ") +
                                    std::to_string(levelIndex));
        return;
    }
    SetText(screens.gridCount, std::to_string(*found) + " / " + std::to_string(game.logoCount));
    SetText(screens.gridLevel, std::to_string(std::int64_t{levelIndex} + 1));
}

}   // namespace

void GameManager::EnterChoixLogoClass(std::int32_t value) { EnterGrid(*this, false, value); }
void GameManager::EnterChoixLogoModes(std::int32_t value) { EnterGrid(*this, true, value); }
void GameManager::QuitGameRefreshLogo(std::int32_t value) { RebuildGridAfterPuzzle(*this, false, value); }
void GameManager::QuitGameRefreshLogoModes(std::int32_t value) { RebuildGridAfterPuzzle(*this, true, value); }
void GameManager::RefreshTextChoixLogoClass(std::int32_t niv) { RefreshGridHeader(*this, false, niv); }
void GameManager::RefreshTextChoixLogoModes(std::int32_t niv) { RefreshGridHeader(*this, true, niv); }

}   // namespace emblem
