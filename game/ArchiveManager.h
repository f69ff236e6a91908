#pragma once
// Holder of the special-mode catalogue lists of levels 3 to 5.
#include <vector>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "game/Logos.h"

namespace emblem {

class ArchiveManager : public engine::SceneObject {
public:
    std::vector<Logos> logosModesNiv3;
    std::vector<Logos> logosModesNiv4;
    std::vector<Logos> logosModesNiv5;

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
