#include "ads/AdsManager.h"

#include "engine/engine.h"

namespace emblem {

// No ad provider is wired in: no ad loads, none is shown and no reward is ever given, so the
// puzzle is never solved behind the player's back.
void AdsManager::ShowRewardedAd() {
    engine().log().info("No ad provider is configured: no rewarded ad is shown.");
}

void AdsManager::LoadRewardedAd() {
    engine().log().info("No ad provider is configured: no rewarded ad is loaded.");
}

void AdsManager::describe(engine::ClassInfo& info) {
    info.field("interIsLoaded", &interIsLoaded)
        .field("IntervalleInter", &IntervalleInter)
        .field("IntervalleActuel", &IntervalleActuel)
        .field("isInit", &isInit)
        .field("isLoaded", &isLoaded)
        .field("inter", &inter)
        .field("textDebug", &textDebug)
        .field("count", &count);
    info.operation("ShowRewardedAd", *this, &AdsManager::ShowRewardedAd)
        .operation("LoadRewardedAd", *this, &AdsManager::LoadRewardedAd);
}

} // namespace emblem
