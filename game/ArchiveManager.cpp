#include "game/ArchiveManager.h"

namespace emblem {

void ArchiveManager::describe(engine::ClassInfo& info) {
    info.list_field("logosModesNiv3", logosModesNiv3)
        .list_field("logosModesNiv4", logosModesNiv4)
        .list_field("logosModesNiv5", logosModesNiv5);
}

} // namespace emblem
