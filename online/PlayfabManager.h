#pragma once
// The game backend: login, play-time statistics, per-logo statistics and the remote notice.
// Until the backend is wired in, the game runs offline: no login ever succeeds.
#include <cstdint>
#include <string>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace emblem {

class PlayfabManager : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;

    bool isLogin = false;
    NodeRef notifObject, rawImageNotif, buttonNotif, textNotif, buttonCloseImage, buttonCloseNoImage;
    engine::ui::Color black{0.1f, 0.1f, 0.1f, 1}, brown{0.45f, 0.3f, 0.15f, 1}, red{0.8f, 0.1f, 0.1f, 1};
    bool buttonHasListeners = false;
    bool dejaHide = false;
    std::int32_t scoreRetardTempo = 0;
    std::string nameRetard;

    /// Reports the found mask of the block of ten logos of a classic find.
    void RefreshStat(std::int32_t numActuelle, std::int32_t nivActuelle);

    void describe(engine::ClassInfo& info);
};

} // namespace emblem
