#include "online/OuvertureManager.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "online/Board.h"

namespace emblem {

namespace {

constexpr const char* kEntry = "Ouverture";

}   // namespace

void OuvertureManager::on_first_frame() {
    if (!board::Configured(engine().settings())) {
        engine().log().warning("the board's codes are not set: the global open total is not sent");
    }
    start_task(MAJ());
}

void OuvertureManager::refreshOuverture() { start_task(MAJ()); }

engine::Task OuvertureManager::MAJ() {
    using engine::http::Outcome;
    engine::Engine& game = engine();
    engine::Prefs& prefs = game.prefs();
    engine::Log& log = game.log();
    auto addPending = [&] { prefs.set_int(kPendingKey, prefs.get_int(kPendingKey) + 1); };

    // Declared in this order so that an early end releases the write before the read.
    std::shared_ptr<engine::http::Transfer> webRequest =
        board::Start(game.http(), game.settings(), board::ReadUrl(game.settings(), kEntry));
    std::shared_ptr<engine::http::Transfer> webSend;
    co_await engine::wait_for(webRequest);

    switch (webRequest->outcome()) {
    case Outcome::Success: {
        log.info("Received: " + webRequest->text());
        const board::Total total = board::ParseTotal(webRequest->text(), kEntry);
        if (total.kind == board::Total::Kind::NoSecondField) {
            log.warning("board entry Ouverture: the answer has no total; this open waits");
            addPending();
            co_return;
        }
        if (total.kind == board::Total::Kind::Garbled) {
            log.warning("board entry Ouverture: the answer is not ENTRY|TOTAL|UPDATED of this entry; this open waits");
            addPending();
            co_return;
        }
        if (total.kind == board::Total::Kind::NotInteger) {
            log.warning("board entry Ouverture: the answer's total is not an integer; nothing is written");
            co_return;
        }
        const std::int32_t value = total.value;
        // An earlier write whose answer never came: what the board took of it waits no more.
        if (const std::int32_t taken = board::SettleUnanswered(prefs, kEntry, value); taken > 0) {
            prefs.set_int(kPendingKey, std::max(0, prefs.get_int(kPendingKey) - taken));
        }
        const std::int32_t pending = prefs.get_int(kPendingKey);
        log.info("OUVERTURE = " + std::to_string(pending));
        log.info(std::to_string(value));
        const std::int64_t written = std::int64_t{value} + pending + 1;
        webSend = board::Start(game.http(), game.settings(), board::WriteUrl(game.settings(), kEntry, written));
        co_await engine::wait_for(webSend);
        switch (webSend->outcome()) {
        case Outcome::Success:
            log.info("Received: " + webSend->text());
            // What was sent is taken off; opens counted meanwhile by another update stay.
            prefs.set_int(kPendingKey, std::max(0, prefs.get_int(kPendingKey) - pending));
            log.info(std::to_string(value));
            break;
        case Outcome::ProtocolError:
            log.error(": HTTP Error: " + webSend->error());
            addPending();
            break;
        case Outcome::DataProcessingError:
            log.error(": Error: " + webSend->error());
            addPending();
            break;
        case Outcome::ConnectionError:
        case Outcome::InProgress: addPending(); break;
        }
        // The board may have taken a write that got no usable answer: the next read tells.
        if (board::Unanswered(webSend->outcome())) board::RememberUnanswered(prefs, kEntry, written, pending + 1);
        webSend.reset();
        break;
    }
    case Outcome::ProtocolError:
        log.error(": HTTP Error: " + webRequest->error());
        addPending();
        break;
    case Outcome::DataProcessingError:
        log.error(": Error: " + webRequest->error());
        addPending();
        break;
    case Outcome::ConnectionError:
    case Outcome::InProgress: break;
    }
    webRequest.reset();
}

void OuvertureManager::describe(engine::ClassInfo& info) { info.ENGINE_OPERATION(refreshOuverture); }

}   // namespace emblem
