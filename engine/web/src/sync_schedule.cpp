/*
 * Decides when a changed store is due for copying, one copy at a time, by comparing change counts.
 */
#include "engine/web/sync_schedule.h"

namespace engine::web {

bool SyncSchedule::due(std::uint64_t changes, double now) {
    if (changes == stored_ || copying_) return false;
    if (!waiting_) {
        waiting_ = true;
        first_seen_ = now;
    }
    return now - first_seen_ >= delay_;
}

bool SyncSchedule::due_now(std::uint64_t changes) {
    if (changes == stored_) return false;
    if (copying_) {
        owed_ = true;
        return false;
    }
    return true;
}

void SyncSchedule::started(std::uint64_t changes) {
    copying_ = true;
    copying_changes_ = changes;
    waiting_ = false;
}

bool SyncSchedule::finished(bool ok, std::uint64_t changes) {
    copying_ = false;
    // Changes made during the copy stay unstored: started at 5 and finished at 7, stored_ becomes
    // 5.
    if (ok) stored_ = copying_changes_;
    const bool again = owed_ && changes != stored_;
    owed_ = false;
    return again;
}

}   // namespace engine::web
