/*
 * Counts the seconds of play in a stored preference and runs the loop that takes them to the
 * board. Two tasks started on the first frame meet in the pending key: one adds 1 to it each
 * second, the other runs an update, waits for its flag, pauses and starts again. The count goes on
 * even when the board is not configured.
 */
#include "online/TempsManager.h"

#include <memory>
#include <string>

#include "engine/engine.h"
#include "online/Board.h"

namespace emblem {

namespace {

// The seconds that waited; no failure changes them: they go out with the next good cycle.
constexpr board::Counter kSeconds{board::Entry{
    .name = "Temps",
    .pending_key = TempsManager::kPendingKey,
    .share = 0,
    .no_total = "board entry Temps: the answer has no integer total; nothing is written this cycle",
    .garbled = "board entry Temps: the answer is not ENTRY|TOTAL|UPDATED of this entry; nothing is written this cycle",
    .not_integer = "board entry Temps: the answer has no integer total; nothing is written this cycle",
}};
constexpr double kCyclePause = 5;

engine::detail::WaitAwaiter WaitForUpdate(std::shared_ptr<bool> finished) {
    // The lambda keeps its own share of the flag, so the flag lives as long as the wait polls it.
    return engine::wait_until([finished = std::move(finished)] { return *finished; });
}

}   // namespace

void TempsManager::on_first_frame() {
    if (!board::Configured(engine().settings())) {
        engine().log().warning("the board's codes are not set: the global play time waits on this device");
    }
    start_task(refreshTimeIntern());
    start_task(MAJ());
}

void TempsManager::refreshTime() { start_task(MAJ()); }

engine::Task TempsManager::refreshTimeIntern() {
    for (;;) {
        co_await engine::wait_seconds(1);
        engine::Prefs& prefs = engine().prefs();
        // Read again after each wait, because an update cycle may have changed the stored count
        // meanwhile; a copy kept across the wait would bring back seconds already sent.
        const std::int32_t pending = prefs.get_int(kPendingKey) + 1;
        prefs.set_int(kPendingKey, pending);
        engine().log().info("MAJ Time " + std::to_string(pending));
    }
}

engine::Task TempsManager::MAJ() {
    // One cycle after another: the update (read, write), then a pause.
    for (;;) {
        // A new flag for each cycle: one reused from the last update would already be true and end
        // the wait at once.
        auto finished = std::make_shared<bool>(false);
        start_task(kSeconds.Update(engine(), finished));
        co_await WaitForUpdate(finished);

        engine().log().error("AVANT YIELD");
        co_await engine::wait_seconds(kCyclePause);
        engine().log().error("APRES YIELD");
    }
}

void TempsManager::describe(engine::ClassInfo& info) { info.ENGINE_OPERATION(refreshTime); }

}   // namespace emblem
