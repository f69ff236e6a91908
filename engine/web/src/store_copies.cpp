#include "engine/web/store_copies.h"

namespace engine::web {

void StoreCopies::copy_now() {
    if (kept_) start();
}

void StoreCopies::frame(double now) {
    if (kept_ && schedule_.due(changes_(), now)) start();
}

void StoreCopies::page_hidden() {
    if (kept_ && schedule_.due_now(changes_())) start();
}

void StoreCopies::start() {
    schedule_.started(changes_());
    // NOTE: `done` may come during this call (a copier that answers at once) or much later;
    // a copy owed at its end starts from there, as no frame may come to start it.
    copier_([this](bool ok) {
        if (schedule_.finished(ok, changes_())) start();
    });
}

std::string StoreCopies::describe() const {
    return "changes " + std::to_string(changes_()) + " stored " + std::to_string(schedule_.stored()) +
           (schedule_.copying() ? " copying" : "");
}

}   // namespace engine::web
