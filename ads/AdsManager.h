#pragma once
// Advertising behind the consent form. Until an ads provider is wired in, no ad ever loads:
// the rewarded-ad button shows nothing and gives no reward.
#include <cstdint>

#include "engine/registry.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace emblem {

class InGameManager;

class AdsManager : public engine::SceneObject {
public:
    bool interIsLoaded = false;
    std::int32_t IntervalleInter = 8;
    std::int32_t IntervalleActuel = 0;
    bool isInit = false;
    bool isLoaded = false;
    bool inter = false;
    engine::ui::NodeRef textDebug;
    InGameManager* inGameManager = nullptr;
    std::int32_t count = 0;

    void ShowRewardedAd();
    void LoadRewardedAd();

    void describe(engine::ClassInfo& info);
};

} // namespace emblem
