// What the rules (game/, selection/) may include: the engine's public headers and their own.
#include "engine/engine.h"
#include "game/ArchiveManager.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
