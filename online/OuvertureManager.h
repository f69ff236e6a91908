#pragma once
// The global count of game openings on the board: each launch reads the total and writes it
// back with this open and the opens that waited on this device.
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/task.h"

namespace emblem {

class OuvertureManager : public engine::SceneObject {
public:
    /// Opens of this device not yet added to the board's total.
    static constexpr const char* kPendingKey = "OuvertureDreamloRetard";

    void on_first_frame() override;   // counts this open

    /// Starts one more open update.
    void refreshOuverture();
    engine::Task MAJ();

    void describe(engine::ClassInfo& info);
};

}   // namespace emblem
