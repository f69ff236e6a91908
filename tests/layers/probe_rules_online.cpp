// The rules never reach the online services: this must not compile.
#include "game/InGameManager.h"
#include "online/DatabaseManager.h"
