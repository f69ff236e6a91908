#pragma once
// The saved store's copies to the browser's storage: when one starts (see SyncSchedule), what
// starts it, and what the page's console says about it. A store that could not be read back
// is never copied: progress that cannot be read is not written over.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/web/sync_schedule.h"

namespace engine::web {

class StoreCopies {
public:
    /// Starts one copy of the store; `done(ok)` is called when it is over.
    using Copier = std::function<void(std::function<void(bool ok)> done)>;
    /// The store's change count now (WatchedPrefs::changes()).
    using Changes = std::function<std::uint64_t()>;

    StoreCopies(Copier copier, Changes changes, double delay = 0.5)
        : copier_(std::move(copier)), changes_(std::move(changes)), schedule_(delay) {}

    /// The store could not be read back: nothing is ever copied.
    void keep_none() { kept_ = false; }
    bool kept() const { return kept_; }

    /// Copies the store at once (a new store and its device identifier, as soon as it exists).
    void copy_now();
    /// Once per frame: starts a copy when one is due.
    void frame(double now);
    /// The page is being hidden: whatever changed is copied now.
    void page_hidden();

    /// `changes N stored M`, then ` copying` while a copy runs.
    std::string describe() const;

private:
    void start();

    Copier copier_;
    Changes changes_;
    SyncSchedule schedule_;
    bool kept_ = true;
};

}   // namespace engine::web
