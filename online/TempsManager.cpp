#include "online/TempsManager.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "online/Board.h"

namespace emblem {

namespace {

constexpr const char* kEntry = "Temps";
constexpr double kCyclePause = 5;

}   // namespace

void TempsManager::on_first_frame() {
    if (!board::Configured(engine().settings())) {
        engine().log().warning("the board's codes are not set: the global play time waits on this device");
    }
    start_task(refreshTimeIntern());
    start_task(MAJ());
}

void TempsManager::refreshTime() { start_task(MAJ()); }

engine::Task TempsManager::refreshTimeIntern() {
    for (;;) {
        co_await engine::wait_seconds(1);
        engine::Prefs& prefs = engine().prefs();
        const std::int32_t pending = prefs.get_int(kPendingKey) + 1;
        prefs.set_int(kPendingKey, pending);
        engine().log().info("MAJ Time " + std::to_string(pending));
    }
}

engine::Task TempsManager::MAJ() {
    using engine::http::Outcome;
    engine::Engine& game = engine();
    engine::Prefs& prefs = game.prefs();
    engine::Log& log = game.log();
    // One cycle after another: read, write, pause.
    for (;;) {
        // Declared in this order so that an early end releases the write before the read.
        std::shared_ptr<engine::http::Transfer> webRequest =
            board::Start(game.http(), game.settings(), board::ReadUrl(game.settings(), kEntry));
        std::shared_ptr<engine::http::Transfer> webSend;
        co_await engine::wait_for(webRequest);

        // No failure changes the pending seconds: they go out with the next good cycle.
        switch (webRequest->outcome()) {
        case Outcome::Success: {
            log.info("Received: " + webRequest->text());
            const board::Total total = board::ParseTotal(webRequest->text(), kEntry);
            if (total.kind == board::Total::Kind::Garbled) {
                log.warning(
                    "board entry Temps: the answer is not ENTRY|TOTAL|UPDATED of this entry; nothing is "
                    "written this cycle");
                break;
            }
            if (total.kind != board::Total::Kind::Value) {
                log.warning("board entry Temps: the answer has no integer total; nothing is written this cycle");
                break;
            }
            const std::int32_t value = total.value;
            log.info(std::to_string(value));
            // An earlier write whose answer never came: what the board took of it waits no more.
            if (const std::int32_t taken = board::SettleUnanswered(prefs, kEntry, value); taken > 0) {
                prefs.set_int(kPendingKey, std::max(0, prefs.get_int(kPendingKey) - taken));
            }
            const std::int32_t sent = prefs.get_int(kPendingKey);
            const std::int64_t written = std::int64_t{sent} + value;
            webSend = board::Start(game.http(), game.settings(), board::WriteUrl(game.settings(), kEntry, written));
            co_await engine::wait_for(webSend);
            switch (webSend->outcome()) {
            case Outcome::Success:
                log.info("Received: " + webSend->text());
                // Only what was sent is taken off: the seconds counted during the write stay.
                prefs.set_int(kPendingKey, std::max(0, prefs.get_int(kPendingKey) - sent));
                log.info(std::to_string(value));
                break;
            case Outcome::ProtocolError: log.error(": HTTP Error: " + webSend->error()); break;
            case Outcome::DataProcessingError: log.error(": Error: " + webSend->error()); break;
            case Outcome::ConnectionError:
            case Outcome::InProgress: break;
            }
            // The board may have taken a write that got no usable answer: the next read tells.
            if (board::Unanswered(webSend->outcome())) board::RememberUnanswered(prefs, kEntry, written, sent);
            webSend.reset();
            break;
        }
        case Outcome::ProtocolError: log.error(": HTTP Error: " + webRequest->error()); break;
        case Outcome::DataProcessingError: log.error(": Error: " + webRequest->error()); break;
        case Outcome::ConnectionError:
        case Outcome::InProgress: break;
        }
        webRequest.reset();

        log.error("AVANT YIELD");
        co_await engine::wait_seconds(kCyclePause);
        log.error("APRES YIELD");
    }
}

void TempsManager::describe(engine::ClassInfo& info) { info.ENGINE_OPERATION(refreshTime); }

}   // namespace emblem
