#pragma once
// The shared per-logo find counters. Until the counter service is wired in, a read never
// delivers a count (its callback is not called) and a write is dropped.
#include <cstdint>
#include <functional>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/task.h"

namespace emblem {

class DatabaseManager : public engine::SceneObject {
public:
    /// The read of a logo's find count: calls `onCallback` at most once with the stored count.
    engine::Task GetLogoInfo(std::function<void(std::int32_t)> onCallback, std::int32_t niv, std::int32_t count,
                             bool isOnModes);
    /// Stores countLoaded + 1 as the logo's find count.
    void ChangeValueFirebase(std::int32_t countLoaded, std::int32_t niv, std::int32_t count, bool isOnModes);

    void describe(engine::ClassInfo& info);
};

} // namespace emblem
