#pragma once
// What the rules tell the rest of the game, and the little they ask of it. The rules announce
// what happened ("a logo was found", "the puzzle is on screen"); scene/ connects each event to
// the menus, the sounds, the statistics, the find counters and the ads. An event nobody
// connected does nothing, so the rules run alone in a test.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/task.h"
#include "game/Keys.h"

namespace emblem {

struct GameEvents {
    // Screens.
    std::function<void(const Category&)> puzzleOpened;   // a puzzle was set up from the grid
    std::function<void(const Category&)> gridOpened;     // a level's grid was built
    std::function<void(const Category&)> puzzleClosed;   // back from the puzzle to the grid

    // Letters and answers.
    std::function<void()> letterPlaced;
    /// Every slot is filled and the answer is not the name; the answer stays as it is.
    std::function<void(const Category&)> wrongAnswer;

    /// A logo was won. `firstFind`: it was not found before (a late reward of a found logo is
    /// not). `levelDone`: this find was the last of its level. `opensLevel`: the level number
    /// whose threshold this find reached (the level screen writes its flag), or 0.
    struct Found {
        const Category& category;
        std::int32_t nivActu;
        std::int32_t num;
        bool firstFind;
        bool levelDone;
        std::int64_t opensLevel;
    };
    std::function<void(const Found&)> logoFound;

    // The find count of a logo over all players: a read that calls back with the stored count
    // (or `onNoValue`), and the add of this player's find.
    std::function<engine::Task(std::function<void(std::int32_t)> onCount, std::int32_t niv, std::int32_t num,
                               bool modes, std::function<void()> onNoValue)>
        readFindCount;
    std::function<void(std::int32_t stored, std::int32_t niv, std::int32_t num, bool modes)> addFind;
    /// The player's statistic of a classic logo changed (it reads the found flag just written).
    std::function<void(std::int32_t num, std::int32_t nivActu)> statisticChanged;

    /// The text of a locked level that needs `missing` more finds, in the player's language.
    std::function<std::string(std::int64_t missing)> lockedLevelText;
};

/// Calls `event` with `arguments` when someone listens.
template <typename Event, typename... Arguments>
void Announce(const Event& event, Arguments&&... arguments) {
    if (event) event(std::forward<Arguments>(arguments)...);
}

}   // namespace emblem
