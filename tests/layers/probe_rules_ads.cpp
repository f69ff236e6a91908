// The rules never reach the ads: this must not compile.
#include "game/InGameManager.h"
#include "ads/AdsManager.h"
