#pragma once
// The global count of seconds played on the web leaderboard (not wired in yet).
#include "engine/registry.h"
#include "engine/runtime.h"

namespace emblem {

class TempsManager : public engine::SceneObject {
public:
    void describe(engine::ClassInfo& info);
};

} // namespace emblem
