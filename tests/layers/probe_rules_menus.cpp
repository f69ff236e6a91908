// The rules announce; they never call the menus: this must not compile.
#include "game/GameManager.h"
#include "menus/MenuManager.h"
