#pragma once
// The shared per-logo find counters: how many players have found each logo. A read calls back
// only when a count is stored; a find raises the stored count by exactly one on the service.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/find_counters.h"
#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/task.h"

namespace emblem {

class DatabaseManager : public engine::SceneObject {
public:
    /// The counters' service; set when the dependency check succeeds, empty before.
    std::unique_ptr<engine::find_counters::Database> app;
    /// The root of the counters' tree; set with `app`.
    std::optional<engine::find_counters::Reference> dbReference;

    void on_first_frame() override;   // the dependency check

    /// The read of a logo's find count: calls `onCallback` at most once with the stored count.
    /// `onNoValue` (optional) runs instead when the read ends without a count, so that the
    /// caller can stop showing that a count is on its way.
    engine::Task GetLogoInfo(std::function<void(std::int32_t)> onCallback, std::int32_t niv, std::int32_t count,
                             bool isOnModes, std::function<void()> onNoValue = {});
    /// Adds this find to the logo's count on the service (countLoaded + 1 when nobody else
    /// found it meanwhile).
    void ChangeValueFirebase(std::int32_t countLoaded, std::int32_t niv, std::int32_t count, bool isOnModes);

    void describe(engine::ClassInfo& info);

private:
    engine::Task KeepUntilAnswered(std::shared_ptr<engine::http::Transfer> transfer);
};

}   // namespace emblem
