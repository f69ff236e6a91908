// Game code must not reach into the scene that builds it: this must not compile.
#include "game/GameManager.h"
#include "scene/Scene.h"
