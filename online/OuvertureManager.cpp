#include "online/OuvertureManager.h"

namespace emblem {

// The global open count has no leaderboard to go to yet: nothing to describe but the class.
void OuvertureManager::describe(engine::ClassInfo&) {}

} // namespace emblem
