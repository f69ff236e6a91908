#include "online/TempsManager.h"

namespace emblem {

// The global play-time count has no leaderboard to go to yet: nothing to describe but the class.
void TempsManager::describe(engine::ClassInfo&) {}

} // namespace emblem
