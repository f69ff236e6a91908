// InGameManager: winning a puzzle, leaving it, and the find count of a logo over all players.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "game/UiAccess.h"
#include "menus/MenuManager.h"
#include "menus/ParametreManager.h"
#include "online/DatabaseManager.h"
#include "online/PlayfabManager.h"

namespace emblem {

using namespace uiaccess;

void InGameManager::Win() {
    // A reward can arrive after the player has left the puzzle: there is nothing to win then.
    if (!gameManager || !gameManager->responseToFind) return;
    GameManager& game = *gameManager;
    const bool modes = game.isOnModes;
    const std::vector<Logos>* list = modes ? game.ModesList(game.nivActu) : game.ClassicList(game.nivActu);
    const Logos* logo = list ? EntryOf(*list, game.numActu) : nullptr;
    if (!logo) {
        engine().log().warning("Win: no logo " + std::to_string(game.numActu) + " in level " +
                               std::to_string(game.nivActu));
        return;
    }

    game.DeleteLettreChoix();
    engine::Prefs& prefs = engine().prefs();
    const std::string level = std::to_string(modes ? game.nivActu + 1 : game.nivActu);
    const std::string flagKey = (modes ? "isLogoModesniv" : "isLogoniv") + level + "lock" + std::to_string(game.numActu);
    // A second win of the same logo (a late reward, two wins in one frame) must not count twice.
    const bool alreadyFound = prefs.get_int(flagKey) != 0;
    SetActive(modes ? game.buttonADSModes : game.buttonADSClass, false);
    SetSprite(modes ? game.imageShowLogoModes : game.imageShowLogo, logo->spriteUnlock);
    prefs.set_int(flagKey, 1);

    SetActive(modes ? objetLoadModes : objetLoad, true);
    SetActive(modes ? objectWinModes : objectWin, true);
    SetText(modes ? game.textReponseModes : game.textReponse, logo->name);
    if (!alreadyFound) {
        std::int32_t& total = modes ? game.LogosFindCountTotalModes : game.LogosFindCountTotal;
        total += 1;
        prefs.set_int(modes ? "LogosFindCountTotalModes" : "LogosFindCountTotal", total);
        const std::string counterKey = modes ? "LogosCountDeblockOnNivModes" + std::to_string(game.nivActu)
                                             : "LogosCountDeblockOnNiv" + std::to_string(game.nivActu - 1);
        prefs.set_int(counterKey, prefs.get_int(counterKey) + 1);
    }
    // The statistic reads the found flag just written; the special mode sends none.
    if (!modes && playfabManager) playfabManager->RefreshStat(game.numActu, game.nivActu);

    LoadSetLogosInfoFinishGame(game.numActu, game.nivActu, modes);
    if (parametreManager) parametreManager->PlayWin();
}

void InGameManager::QuitGame() {
    if (!gameManager) return;
    GameManager& game = *gameManager;
    const bool modes = game.isOnModes;
    if (modes) game.QuitGameRefreshLogoModes(game.nivActu);
    else game.QuitGameRefreshLogo(game.nivActu);

    reponseEntre = "";
    lettreMise = 0;

    // The header shows the in-memory counter: a caller that wants this puzzle's find in it
    // refreshes the level screen first, as the back key does.
    const std::int64_t index = modes ? game.nivActu : std::int64_t{game.nivActu} - 1;
    const std::int32_t* found = EntryOf(modes ? game.LogosCountDeblockOnNivModes : game.LogosCountDeblockOnNiv, index);
    if (found) {
        SetText(modes ? game.textNBLogosModesDeblockChoix : game.textNBLogosDeblockChoix,
                std::to_string(*found) + " / " + std::to_string(game.logoCount));
    } else {
        engine().log().warning("QuitGame: no level " + std::to_string(game.nivActu) + " open; the grid header is kept");
    }

    game.nivActu = 0;
    game.numActu = 0;
    game.responseToFind.reset();
    if (menuManager) modes ? menuManager->QuitGameModes() : menuManager->QuitGameClass();
    game.isOnModes = false;
    if (onPuzzleLeft) onPuzzleLeft();
}

// The read's callback is not cancelled when the player moves on: it still writes the text and
// hides the indicator of its category, and a win's count still goes to the logo that was won.
void InGameManager::GetInfoLogo(std::int32_t count, std::int32_t niv, bool isOnModes) {
    SetText(textInfo, "");
    SetText(textInfoModes, "");
    if (!databaseManager) return;
    start_task(databaseManager->GetLogoInfo(
        [this, isOnModes](std::int32_t stored) {
            SetText(isOnModes ? textInfoModes : textInfo, std::to_string(stored));
            SetActive(isOnModes ? objetLoadModes : objetLoad, false);
        },
        niv, count, isOnModes));
}

void InGameManager::LoadSetLogosInfoFinishGame(std::int32_t count, std::int32_t niv, bool isOnModes) {
    SetText(textInfo, "");
    SetText(textInfoModes, "");
    if (!databaseManager) return;
    start_task(databaseManager->GetLogoInfo(
        [this, count, niv, isOnModes](std::int32_t stored) {
            SetText(isOnModes ? textInfoModes : textInfo, std::to_string(std::int64_t{stored} + 1));
            SetActive(isOnModes ? objetLoadModes : objetLoad, false);
            if (databaseManager) databaseManager->ChangeValueFirebase(stored, niv, count, isOnModes);
        },
        niv, count, isOnModes));
}

} // namespace emblem
