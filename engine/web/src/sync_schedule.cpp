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

bool SyncSchedule::due_now(std::uint64_t changes) { return changes != stored_ && !copying_; }

void SyncSchedule::started(std::uint64_t changes) {
    copying_ = true;
    copying_changes_ = changes;
    waiting_ = false;
}

void SyncSchedule::finished(bool ok) {
    copying_ = false;
    if (ok) stored_ = copying_changes_;
}

} // namespace engine::web
