#pragma once
// Letter entry and the answer check; winning and leaving a puzzle. What these ask of the sounds,
// the menus, the statistics and the find counters goes through GameManager's events.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace emblem {

class GameManager;

class InGameManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;

    /// One category's found panel: shown once the logo is found, with the find count and the
    /// indicator that turns while the count loads.
    struct FoundPanel {
        NodeRef& win;
        NodeRef& count;
        NodeRef& loading;
    };
    FoundPanel Panel(bool modes) {
        return modes ? FoundPanel{objectWinModes, textInfoModes, objetLoadModes}
                     : FoundPanel{objectWin, textInfo, objetLoad};
    }

    GameManager* gameManager = nullptr;
    engine::ui::Color colorFondLettreChoix{1, 1, 1, 1};
    std::optional<std::string> reponseEntre;
    std::int32_t lettreMise = 0;
    NodeRef objectWinModes;
    NodeRef objectWin;
    NodeRef textInfo;
    NodeRef textInfoModes;
    NodeRef objetLoad;
    NodeRef objetLoadModes;
    /// Runs at the end of QuitGame, once the player has left the puzzle (the scene shows an
    /// interstitial now and then).
    std::function<void()> onPuzzleLeft;

    // Letter entry.
    void OnSelectedLLettre(std::string numLettre);
    void RemoveLetters(std::string numReponse);
    void VerifyWin();
    void RecompenseADS();

    // Winning and leaving.
    void Win();
    void QuitGame();
    void GetInfoLogo(std::int32_t count, std::int32_t niv, bool isOnModes);
    void LoadSetLogosInfoFinishGame(std::int32_t count, std::int32_t niv, bool isOnModes);

    void describe(engine::ClassInfo& info);

private:
    bool ShowsLogo(std::int32_t count, std::int32_t niv, bool isOnModes) const;
    /// Reads a logo's count over all players; `addThisFind` shows it plus one and adds the find.
    void ReadFindCount(std::int32_t count, std::int32_t niv, bool isOnModes, bool addThisFind);
};

}   // namespace emblem
