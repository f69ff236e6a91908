#include "online/PlayfabManager.h"

namespace emblem {

// No backend is wired in yet, so there is nobody to report the statistic to.
void PlayfabManager::RefreshStat(std::int32_t, std::int32_t) {}

void PlayfabManager::describe(engine::ClassInfo& info) {
    info.field("isLogin", &isLogin)
        .field("notifObject", &notifObject)
        .field("rawImageNotif", &rawImageNotif)
        .field("buttonNotif", &buttonNotif)
        .field("textNotif", &textNotif)
        .field("buttonCloseImage", &buttonCloseImage)
        .field("buttonCloseNoImage", &buttonCloseNoImage)
        .field("black", &black)
        .field("brown", &brown)
        .field("red", &red)
        .field("buttonHasListeners", &buttonHasListeners)
        .field("dejaHide", &dejaHide)
        .field("scoreRetardTempo", &scoreRetardTempo)
        .field("nameRetard", &nameRetard);
    info.operation("RefreshStat", *this, &PlayfabManager::RefreshStat);
}

} // namespace emblem
