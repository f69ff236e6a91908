// InGameManager: winning a puzzle, leaving it, and the find count of a logo over all players.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "game/UiAccess.h"

namespace emblem {

using namespace uiaccess;

namespace {
// A saved count one below the largest integer stays there: one more find never wraps it.
std::int32_t PlusOne(std::int32_t value) { return value == INT32_MAX ? value : value + 1; }

bool LevelComplete(engine::Prefs& prefs, const Category& category, std::int64_t levelNumber, std::size_t logos) {
    for (std::size_t num = 0; num < logos; ++num) {
        if (prefs.get_int(keys::FoundFlag(category, levelNumber, static_cast<std::int64_t>(num))) == 0) return false;
    }
    return logos > 0;
}

// The first locked level whose threshold a total that went from `before` to `after` reached.
std::int64_t LevelReached(engine::Prefs& prefs, const CategoryState& state, std::int64_t before, std::int64_t after) {
    for (std::size_t i = 1; i < state.thresholds.size(); ++i) {
        const std::int64_t threshold = state.thresholds[i], levelNumber = static_cast<std::int64_t>(i) + 1;
        if (threshold > before && threshold <= after &&
            prefs.get_int(keys::UnlockFlag(*state.category, levelNumber)) == 0)
            return levelNumber;
    }
    return 0;
}

}   // namespace

void InGameManager::Win() {
    // A reward can arrive after the player has left the puzzle: there is nothing to win then.
    if (!gameManager || !gameManager->responseToFind) return;
    GameManager& game = *gameManager;
    const bool modes = game.isOnModes;
    CategoryState& screens = game.Current();
    const Category& category = *screens.category;
    const std::vector<Logos>* list = screens.ListOf(game.nivActu);
    const Logos* logo = list ? EntryOf(*list, game.numActu) : nullptr;
    if (!logo) {
        engine().log().warning("Win: no logo " + std::to_string(game.numActu) + " in level " +
                               std::to_string(game.nivActu));
        return;
    }

    game.DeleteLettreChoix();
    engine::Prefs& prefs = engine().prefs();
    const std::int64_t levelNumber = category.LevelNumberOf(game.nivActu);
    const std::string flagKey = keys::FoundFlag(category, levelNumber, game.numActu);
    // A second win of the same logo (a late reward, two wins in one frame) must not count twice.
    const bool alreadyFound = prefs.get_int(flagKey) != 0;
    SetActive(screens.adButton, false);
    SetSprite(screens.picture, logo->spriteUnlock);
    prefs.set_int(flagKey, 1);

    const FoundPanel panel = Panel(modes);
    SetActive(panel.loading, true);
    SetActive(panel.win, true);
    SetText(screens.answerText, logo->name);
    const std::int64_t totalBefore = screens.total;
    if (!alreadyFound) {
        screens.total = PlusOne(screens.total);
        prefs.set_int(keys::CategoryTotal(category), screens.total);
        const std::string counterKey = keys::LevelFoundCounter(category, levelNumber - 1);
        prefs.set_int(counterKey, PlusOne(prefs.get_int(counterKey)));
    }
    // The statistic reads the found flag just written; the special mode sends none.
    if (!modes) Announce(game.events.statisticChanged, game.numActu, game.nivActu);

    // A logo already found (a reward that ends after the player solved it) shows its count as
    // opening it does: this player's find was counted online the first time.
    if (alreadyFound) GetInfoLogo(game.numActu, game.nivActu, modes);
    else LoadSetLogosInfoFinishGame(game.numActu, game.nivActu, modes);
    const bool levelDone = !alreadyFound && LevelComplete(prefs, category, levelNumber, list->size());
    const std::int64_t opens = alreadyFound ? 0 : LevelReached(prefs, screens, totalBefore, screens.total);
    Announce(game.events.logoFound,
             GameEvents::Found{category, game.nivActu, game.numActu, !alreadyFound, levelDone, opens});
}

void InGameManager::QuitGame() {
    if (!gameManager) return;
    GameManager& game = *gameManager;
    const std::size_t playing = &game.Current() - game.categories.data();
    const CategoryState& screens = game.categories[playing];
    game.RebuildGrid(playing, game.nivActu);

    reponseEntre = "";
    lettreMise = 0;

    // The header shows the in-memory counter: a caller that wants this puzzle's find in it
    // refreshes the level screen first, as the back key does.
    const std::int64_t index = screens.category->LevelNumberOf(game.nivActu) - 1;
    const std::int32_t* found = EntryOf(screens.found, index);
    if (found) {
        SetText(screens.gridCount, std::to_string(*found) + " / " + std::to_string(game.logoCount));
    } else {
        engine().log().warning("QuitGame: no level " + std::to_string(game.nivActu) + " open; the grid header is kept");
    }

    game.nivActu = 0;
    game.numActu = 0;
    game.responseToFind.reset();
    Announce(game.events.puzzleClosed, *screens.category);
    game.isOnModes = false;
    if (onPuzzleLeft) onPuzzleLeft();
}

// A count is shown only on the logo it was read for: when the player has left the puzzle or
// stepped to a neighbour meanwhile, the text and the indicator on screen belong to another
// read. A win's count still goes to the logo that was won.
bool InGameManager::ShowsLogo(std::int32_t count, std::int32_t niv, bool isOnModes) const {
    return gameManager && gameManager->responseToFind && gameManager->isOnModes == isOnModes &&
           gameManager->nivActu == niv && gameManager->numActu == count;
}

void InGameManager::ReadFindCount(std::int32_t count, std::int32_t niv, bool isOnModes, bool addThisFind) {
    SetText(textInfo, "");
    SetText(textInfoModes, "");
    if (!gameManager || !gameManager->events.readFindCount) return;
    // A read that ends without a count stops the indicator; nothing else changes.
    auto noCount = [this, count, niv, isOnModes] {
        if (ShowsLogo(count, niv, isOnModes)) SetActive(Panel(isOnModes).loading, false);
    };
    start_task(gameManager->events.readFindCount(
        [this, count, niv, isOnModes, addThisFind](std::int32_t stored) {
            if (ShowsLogo(count, niv, isOnModes)) {
                const std::int64_t shown = addThisFind ? std::int64_t{stored} + 1 : stored;
                SetText(Panel(isOnModes).count, std::to_string(shown));
                SetActive(Panel(isOnModes).loading, false);
            }
            if (addThisFind && gameManager) Announce(gameManager->events.addFind, stored, niv, count, isOnModes);
        },
        niv, count, isOnModes, noCount));
}

void InGameManager::GetInfoLogo(std::int32_t count, std::int32_t niv, bool isOnModes) {
    ReadFindCount(count, niv, isOnModes, false);
}

void InGameManager::LoadSetLogosInfoFinishGame(std::int32_t count, std::int32_t niv, bool isOnModes) {
    ReadFindCount(count, niv, isOnModes, true);
}

}   // namespace emblem
