#pragma once
// When to copy the saved-preferences store to the browser's storage: a few frames after a
// change (so that a burst of frames that write is copied once), never two copies at a time,
// and at once when the page is hidden (the browser may end a hidden page without warning).
#include <cstdint>

namespace engine::web {

class SyncSchedule {
public:
    /// `delay`: seconds between the first change seen and its copy.
    explicit SyncSchedule(double delay = 0.5) : delay_(delay) {}

    /// Called once per frame with the store's change count (WatchedPrefs::changes()) and the
    /// time; true when a copy should start now (then call started()).
    bool due(std::uint64_t changes, double now);
    /// The page is being hidden: true when a copy should start now, whatever the delay. While
    /// a copy runs, the next one is owed as soon as it ends (see finished()).
    bool due_now(std::uint64_t changes);
    /// A copy of the store as of `changes` started.
    void started(std::uint64_t changes);
    /// The copy ended; a failed one leaves its changes to the next copy. True when another copy
    /// should start at once: the page was hidden during this one and `changes` (the count now)
    /// are not all stored. No frame may come to start it: the browser may have stopped them.
    bool finished(bool ok, std::uint64_t changes);

    bool copying() const { return copying_; }
    /// The change count that the browser's storage is known to hold.
    std::uint64_t stored() const { return stored_; }

private:
    double delay_;
    std::uint64_t stored_ = 0;
    std::uint64_t copying_changes_ = 0;
    bool copying_ = false;
    bool waiting_ = false;
    bool owed_ = false;   // hidden during a copy: copy again when it ends
    double first_seen_ = 0;
};

}   // namespace engine::web
