// What game code may include: the engine's public headers and the game's own folders.
#include "engine/engine.h"
#include "game/GameManager.h"
#include "menus/MenuManager.h"
#include "online/PlayfabManager.h"
#include "ads/AdsManager.h"
