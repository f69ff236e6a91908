// Game code must not reach past the engine: this must not compile.
#include "game/GameManager.h"
#include <utf8proc.h>
