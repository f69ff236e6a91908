#pragma once
// The global count of seconds played, on the board: every second of play waits on this device
// until an update cycle (read the total, write it back with what waited, pause 5 s) gets it
// there.
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/task.h"

namespace emblem {

class TempsManager : public engine::SceneObject {
public:
    /// Seconds of play on this device not yet added to the board's total.
    static constexpr const char* kPendingKey = "TempsDreamloRetard";

    void on_first_frame() override;   // the per-second count and the update loop

    /// Starts one more update loop, next to any loop already running.
    void refreshTime();
    engine::Task refreshTimeIntern();
    engine::Task MAJ();

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
