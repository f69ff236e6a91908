#include "game/ArchiveManager.h"

namespace emblem {

void ArchiveManager::describe(engine::ClassInfo& info) {
    info.ENGINE_LIST_FIELD(logosModesNiv3).ENGINE_LIST_FIELD(logosModesNiv4).ENGINE_LIST_FIELD(logosModesNiv5);
}

}   // namespace emblem
