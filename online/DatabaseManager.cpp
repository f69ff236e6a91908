#include "online/DatabaseManager.h"

namespace emblem {

// Without the counter service a read never delivers: the task ends and the callback is never
// called, which the puzzle screen treats as "no count stored" (the text stays empty).
engine::Task DatabaseManager::GetLogoInfo(std::function<void(std::int32_t)>, std::int32_t, std::int32_t, bool) {
    co_return;
}

// The write has nowhere to go yet; it is dropped.
void DatabaseManager::ChangeValueFirebase(std::int32_t, std::int32_t, std::int32_t, bool) {}

void DatabaseManager::describe(engine::ClassInfo& info) {
    info.operation("ChangeValueFirebase", *this, &DatabaseManager::ChangeValueFirebase);
}

} // namespace emblem
