#pragma once
// The registry's home of the special-mode level lists after the second ("logosModesNiv3" and
// on): views onto the special mode's state in GameManager.
#include "engine/registry.h"
#include "engine/runtime.h"

namespace emblem {

class GameManager;

class ArchiveManager : public engine::SceneObject {
public:
    GameManager* gameManager = nullptr;

    /// Describes the lists of `gameManager`'s categories that are not on GameManager.
    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
