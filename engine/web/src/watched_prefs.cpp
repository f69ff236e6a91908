#include "engine/web/watched_prefs.h"

namespace engine::web {

void WatchedPrefs::set_int(std::string_view key, std::int32_t value) {
    // Writing the value a key already has changes nothing on disk.
    if (inner_->get_int(key) != value) pending_ = true;
    inner_->set_int(key, value);
}

Status WatchedPrefs::commit() {
    Status committed = inner_->commit();
    // A failed commit keeps its changes for the next one; only a written one counts.
    if (committed.ok() && pending_) {
        pending_ = false;
        ++changes_;
    }
    return committed;
}

}   // namespace engine::web
