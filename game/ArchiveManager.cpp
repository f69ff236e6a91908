/*
 * Registers the level lists that GameManager leaves out: with listsOnGameManager at 2, level index
 * 2 becomes "logosModesNiv3". Without a gameManager nothing is registered.
 */
#include "game/ArchiveManager.h"

#include <string>

#include "game/GameManager.h"

namespace emblem {

void ArchiveManager::describe(engine::ClassInfo& info) {
    if (!gameManager) return;
    for (CategoryState& state : gameManager->categories) {
        const CategoryNames& names = *state.names;
        for (std::int32_t level = names.listsOnGameManager; level < state.Levels(); ++level) {
            info.list_field(std::string(names.logoList) + std::to_string(level + 1),
                            state.logos[static_cast<std::size_t>(level)]);
        }
    }
}

}   // namespace emblem
