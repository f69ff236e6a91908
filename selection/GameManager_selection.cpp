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

// The parallel lists and keys of one category's level screen.
struct LevelScreen {
    std::vector<std::int32_t>& counters;
    const std::vector<std::int32_t>& thresholds;
    const std::vector<NodeRef>& texts;
    const std::vector<NodeRef>& sliders;
    const std::vector<NodeRef>& playButtons;
    const std::vector<NodeRef>& locks;
    const std::vector<NodeRef>& veils;
    const std::vector<NodeRef>& blocks;
    const std::vector<Color>& colours;
    const char* counterKey;
    const char* totalKey;
    const char* unlockKey;
    bool modes;
};

template <typename T>
T ValueAt(const std::vector<T>& list, std::size_t index, T fallback = {}) {
    return index < list.size() ? list[index] : fallback;
}

NodeRef RefAt(const std::vector<NodeRef>& list, std::size_t index) { return ValueAt(list, index, NodeRef{}); }

void ShowCount(const LevelScreen& screen, std::size_t i, std::size_t logos) {
    const std::int32_t found = ValueAt(screen.counters, i);
    SetText(RefAt(screen.texts, i), std::to_string(found) + " / " + std::to_string(logos));
    if (NodeRef slider = RefAt(screen.sliders, i)) {
        slider->active = true;
        if (slider->slider) slider->slider->value = static_cast<float>(found);
    }
}

// A level unlocks when the category total saved in the preferences reaches its threshold; the
// flag is saved once and never cleared. Level 1 is always open and has no flag.
void RefreshLevelScreen(GameManager& game, const LevelScreen& screen) {
    engine::Prefs& prefs = game.engine().prefs();
    for (std::size_t i = 0; i < screen.counters.size(); ++i) {
        screen.counters[i] = prefs.get_int(screen.counterKey + std::to_string(i));
    }
    const std::string before = game.xmlReader ? game.xmlReader->trouvez : "";
    const std::string after = game.xmlReader ? game.xmlReader->countNiv : "";
    auto listOf = [&](std::size_t i) {
        const auto level = static_cast<std::int32_t>(i);
        const std::vector<Logos>* list = screen.modes ? game.ModesList(level) : game.ClassicList(level + 1);
        return list ? list->size() : 0;
    };

    for (std::size_t i = 1; i < screen.texts.size(); ++i) {
        const std::string flagKey = screen.unlockKey + std::to_string(i + 1);
        if (i >= screen.thresholds.size()) {
            game.engine().log().warning(std::string("level screen: no threshold for level ") + std::to_string(i + 1));
            continue;
        }
        const std::int64_t missing =
            static_cast<std::int64_t>(screen.thresholds[i]) - prefs.get_int(screen.totalKey);
        if (missing <= 0) prefs.set_int(flagKey, 1);

        if (prefs.get_int(flagKey) != 0) {
            ShowCount(screen, i, listOf(i));
            SetActive(RefAt(screen.playButtons, i), true);
            SetActive(RefAt(screen.locks, i), false);
            SetActive(RefAt(screen.veils, i), false);
            if (Image* block = ImageOf(RefAt(screen.blocks, i)); block && i < screen.colours.size()) {
                block->color = screen.colours[i];
            }
            continue;
        }
        const std::string locked = before + std::to_string(missing) + after;
        if (screen.modes) game.engine().log().warning("ShowTextLogoToFindToDeblock i = " + std::to_string(i));
        else game.engine().log().info("TRAD : " + locked);
        SetText(RefAt(screen.texts, i), locked);
    }
    ShowCount(screen, 0, listOf(0));
}

} // namespace

void GameManager::RefreshUIChoixNivClass() {
    RefreshLevelScreen(*this, {LogosCountDeblockOnNiv, LogosCountToDeblock, textLogoToFindClass, sliderLogoToFindClass,
                               ButtonPlay, ImageBlock, ImageUnlock, BlocsNiv, ColorFondNiv, "LogosCountDeblockOnNiv",
                               "LogosFindCountTotal", "isUnlockNiv", false});
}

void GameManager::RefreshUIChoixNivModes() {
    RefreshLevelScreen(*this, {LogosCountDeblockOnNivModes, LogosCountModesToDeblock, textLogoToFindModes,
                               sliderLogoToFindModes, ButtonPlayModes, ImageBlockModes, ImageUnlockModes, BlocsNivModes,
                               ColorFondNivModes, "LogosCountDeblockOnNivModes", "LogosFindCountTotalModes",
                               "isUnlockModesNiv", true});
}

// The overall texts count against the fixed totals of ten (five) levels of 20 logos, from the
// in-memory counters as the last level-screen refresh loaded them.
void GameManager::RefreshLogoDeblockClass() {
    const auto sum = std::accumulate(LogosCountDeblockOnNiv.begin(), LogosCountDeblockOnNiv.end(), std::int64_t{0});
    SetText(textNBLogosDebloqueAllClass, std::to_string(sum) + " / 200");
}

void GameManager::RefreshLogoDeblockModes() {
    const auto sum =
        std::accumulate(LogosCountDeblockOnNivModes.begin(), LogosCountDeblockOnNivModes.end(), std::int64_t{0});
    SetText(textNBLogosDebloqueAllModes, std::to_string(sum) + " / 100");
}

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
        if (Image* picture = button.image_at(2)) picture->sprite = found ? list[num].spriteUnlock : list[num].spriteLock;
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

} // namespace

void GameManager::EnterChoixLogoClass(std::int32_t value) {
    logoCount = 0;
    if (value >= 1 && engine().prefs().get_int("isUnlockNiv" + std::to_string(std::int64_t{value} + 1)) == 0) return;
    // Tested before adding 1: no index, however large, may overflow into a level number.
    const std::vector<Logos>* list = value < 10 ? ClassicList(value + 1) : nullptr;
    if (!list) {
        engine().log().warning("EnterChoixLogoClass: no classic level index " + std::to_string(value));
        return;
    }
    logoCount = BuildGrid(*this, ContentChoixLogoClass, *list, "isLogoniv" + std::to_string(value + 1) + "lock", false);
    RefreshTextChoixLogoClass(value);
    if (menuManager) menuManager->EnterChoixLogo();
}

void GameManager::EnterChoixLogoModes(std::int32_t value) {
    logoCount = 0;
    if (value >= 1 && engine().prefs().get_int("isUnlockModesNiv" + std::to_string(std::int64_t{value} + 1)) == 0) {
        engine().log().info("RETURN");
        return;
    }
    const std::vector<Logos>* list = ModesList(value);
    if (!list) {
        engine().log().warning("EnterChoixLogoModes: no special-mode level index " + std::to_string(value));
        return;
    }
    logoCount =
        BuildGrid(*this, ContentChoixLogoModes, *list, "isLogoModesniv" + std::to_string(value + 1) + "lock", true);
    RefreshTextChoixLogoModes(value);
    if (menuManager) menuManager->EnterChoixLogoModes();
}

// The rebuilds after a puzzle take the level as `nivActu` holds it; an unknown level gives an
// empty grid, and the grid screen still comes back.
void GameManager::QuitGameRefreshLogo(std::int32_t value) {
    engine().log().info(std::to_string(value));
    if (value >= 2 && engine().prefs().get_int("isUnlockNiv" + std::to_string(value)) == 0) return;
    const std::vector<Logos>* list = ClassicList(value);
    BuildGrid(*this, ContentChoixLogoClass, list ? *list : kNoLogos, "isLogoniv" + std::to_string(value) + "lock",
              false);
    if (menuManager) menuManager->QuitGameClass();
}

void GameManager::QuitGameRefreshLogoModes(std::int32_t value) {
    engine().log().info(std::to_string(value));
    if (value >= 1 && engine().prefs().get_int("isUnlockModesNiv" + std::to_string(std::int64_t{value} + 1)) == 0) return;
    const std::vector<Logos>* list = ModesList(value);
    BuildGrid(*this, ContentChoixLogoModes, list ? *list : kNoLogos,
              "isLogoModesniv" + std::to_string(std::int64_t{value} + 1) + "lock", true);
    if (menuManager) menuManager->QuitGameModes();
}

void GameManager::RefreshTextChoixLogoClass(std::int32_t niv) {
    const std::int32_t* found = EntryOf(LogosCountDeblockOnNiv, niv);
    if (!found) {
        engine().log().warning("RefreshTextChoixLogoClass: no classic level index " + std::to_string(niv));
        return;
    }
    SetText(textNBLogosDeblockChoix, std::to_string(*found) + " / " + std::to_string(logoCount));
    SetText(TextNiveauClass, std::to_string(niv + 1));
}

void GameManager::RefreshTextChoixLogoModes(std::int32_t niv) {
    const std::int32_t* found = EntryOf(LogosCountDeblockOnNivModes, niv);
    if (!found) {
        engine().log().warning("RefreshTextChoixLogoModes: no special-mode level index " + std::to_string(niv));
        return;
    }
    SetText(textNBLogosModesDeblockChoix, std::to_string(*found) + " / " + std::to_string(logoCount));
    SetText(TextNiveauModes, std::to_string(niv + 1));
}

} // namespace emblem
