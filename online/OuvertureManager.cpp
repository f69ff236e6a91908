#include "online/OuvertureManager.h"

#include "engine/engine.h"
#include "online/Board.h"

namespace emblem {

namespace {

// This open and the opens that waited: a failed update leaves this one waiting too, except
// when no answer came to the read.
constexpr board::Counter kOpens{board::Entry{
    .name = "Ouverture",
    .pending_key = OuvertureManager::kPendingKey,
    .share = 1,
    .pending_line = "OUVERTURE = ",
    .no_total = "board entry Ouverture: the answer has no total; this open waits",
    .garbled = "board entry Ouverture: the answer is not ENTRY|TOTAL|UPDATED of this entry; this open waits",
    .not_integer = "board entry Ouverture: the answer's total is not an integer; nothing is written",
}};

}   // namespace

void OuvertureManager::on_first_frame() {
    if (!board::Configured(engine().settings())) {
        engine().log().warning("the board's codes are not set: the global open total is not sent");
    }
    start_task(MAJ());
}

void OuvertureManager::refreshOuverture() { start_task(MAJ()); }

engine::Task OuvertureManager::MAJ() { return kOpens.Update(engine()); }

void OuvertureManager::describe(engine::ClassInfo& info) { info.ENGINE_OPERATION(refreshOuverture); }

}   // namespace emblem
