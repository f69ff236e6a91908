#pragma once
// The global count of game openings on the web leaderboard (not wired in yet).
#include "engine/registry.h"
#include "engine/runtime.h"

namespace emblem {

class OuvertureManager : public engine::SceneObject {
public:
    void describe(engine::ClassInfo& info);
};

} // namespace emblem
