#include "online/Board.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace emblem::board {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The saved record of an unanswered write: "OuvertureUnansweredTotal" and
// "OuvertureUnansweredShare" (the same for "Temps"); a share of 0 means none.
std::string TotalKey(std::string_view entry) { return std::string(entry) + "UnansweredTotal"; }
std::string ShareKey(std::string_view entry) { return std::string(entry) + "UnansweredShare"; }

}   // namespace

void RememberUnanswered(engine::Prefs& prefs, std::string_view entry, std::int64_t total, std::int32_t share) {
    // A write that carried nothing changes nothing, taken or not; a total outside the board's
    // range was refused.
    if (share <= 0 || total < 0 || total > INT32_MAX) return;
    prefs.set_int(TotalKey(entry), static_cast<std::int32_t>(total));
    prefs.set_int(ShareKey(entry), share);
}

std::int32_t SettleUnanswered(engine::Prefs& prefs, std::string_view entry, std::int32_t total) {
    const std::int32_t share = prefs.get_int(ShareKey(entry));
    if (share <= 0) return 0;
    const bool taken = prefs.get_int(TotalKey(entry)) == total;
    prefs.set_int(TotalKey(entry), 0);
    prefs.set_int(ShareKey(entry), 0);
    return taken ? share : 0;
}

bool Unanswered(engine::http::Outcome outcome) {
    using engine::http::Outcome;
    return outcome == Outcome::ConnectionError || outcome == Outcome::DataProcessingError;
}

Total ParseTotal(std::string_view reply, std::string_view entry) {
    Total total;
    const std::size_t first_bar = reply.find('|');
    if (first_bar == std::string_view::npos) return total;
    const std::size_t second_bar = reply.find('|', first_bar + 1);
    // A bar lost on the way shifts the fields: the time of the last write would be taken for
    // the total. So the first field names the entry read. An answer without the time is still
    // read, and so is one with fields after it (a board may say more).
    if (reply.substr(0, first_bar) != entry) {
        total.kind = Total::Kind::Garbled;
        return total;
    }
    const std::size_t end_of_total = second_bar == std::string_view::npos ? reply.size() : second_bar;
    const std::string_view second = TrimBlanks(reply.substr(first_bar + 1, end_of_total - first_bar - 1));
    const char* end = second.data() + second.size();
    auto [ptr, error] = std::from_chars(second.data(), end, total.value);
    total.kind = !second.empty() && error == std::errc{} && ptr == end ? Total::Kind::Value : Total::Kind::NotInteger;
    if (total.kind != Total::Kind::Value) total.value = 0;
    return total;
}

bool Configured(const engine::ServiceSettings& settings) {
    return !settings.board_public_code.empty() && !settings.board_private_code.empty();
}

std::string ReadUrl(const engine::ServiceSettings& settings, std::string_view entry) {
    return settings.board_url + "/lb/" + settings.board_public_code + "/pipe-get/" + std::string(entry);
}

std::string WriteUrl(const engine::ServiceSettings& settings, std::string_view entry, std::int64_t total) {
    return settings.board_url + "/lb/" + settings.board_private_code + "/add-pipe/" + std::string(entry) + "/" +
           std::to_string(total);
}

std::shared_ptr<engine::http::Transfer> Start(engine::http::Http& http, const engine::ServiceSettings& settings,
                                              std::string url) {
    engine::http::Request request;
    request.url = std::move(url);
    if (!Configured(settings)) {
        auto transfer = std::make_shared<engine::http::Transfer>(std::move(request));
        transfer->finish(engine::http::Outcome::ConnectionError, 0, "the board's codes are not set", "");
        return transfer;
    }
    return http.start(std::move(request));
}

// NOTE: a member function: clang's -fsanitize=function (in the sanitizer and fuzzing builds)
// cannot lay out a free coroutine's resume and destroy parts.
engine::Task Counter::Update(engine::Engine& game, std::shared_ptr<bool> finished) const {
    const Entry& entry = entry_;
    using engine::http::Outcome;
    engine::Prefs& prefs = game.prefs();
    engine::Log& log = game.log();
    const std::string key = entry.pending_key;
    auto addShare = [&] { prefs.set_int(key, prefs.get_int(key) + entry.share); };

    // Declared in this order so that an early end releases the write before the read.
    std::shared_ptr<engine::http::Transfer> webRequest =
        Start(game.http(), game.settings(), ReadUrl(game.settings(), entry.name));
    std::shared_ptr<engine::http::Transfer> webSend;
    co_await engine::wait_for(webRequest);

    switch (webRequest->outcome()) {
    case Outcome::Success: {
        log.info("Received: " + webRequest->text());
        const Total total = ParseTotal(webRequest->text(), entry.name);
        if (total.kind != Total::Kind::Value) {
            if (total.kind == Total::Kind::NotInteger) {
                log.warning(entry.not_integer);
            } else {
                log.warning(total.kind == Total::Kind::Garbled ? entry.garbled : entry.no_total);
                addShare();
            }
            break;
        }
        const std::int32_t value = total.value;
        // An earlier write whose answer never came: what the board took of it waits no more.
        if (const std::int32_t taken = SettleUnanswered(prefs, entry.name, value); taken > 0) {
            prefs.set_int(key, std::max(0, prefs.get_int(key) - taken));
        }
        const std::int32_t sent = prefs.get_int(key);
        if (entry.pending_line) log.info(entry.pending_line + std::to_string(sent));
        log.info(std::to_string(value));
        const std::int64_t written = std::int64_t{value} + sent + entry.share;
        webSend = Start(game.http(), game.settings(), WriteUrl(game.settings(), entry.name, written));
        co_await engine::wait_for(webSend);
        switch (webSend->outcome()) {
        case Outcome::Success:
            log.info("Received: " + webSend->text());
            // Only what was sent is taken off: what was counted during the write stays.
            prefs.set_int(key, std::max(0, prefs.get_int(key) - sent));
            log.info(std::to_string(value));
            break;
        case Outcome::ProtocolError:
            log.error(": HTTP Error: " + webSend->error());
            addShare();
            break;
        case Outcome::DataProcessingError:
            log.error(": Error: " + webSend->error());
            addShare();
            break;
        case Outcome::ConnectionError:
        case Outcome::InProgress: addShare(); break;
        }
        // The board may have taken a write that got no usable answer: the next read tells.
        if (Unanswered(webSend->outcome())) RememberUnanswered(prefs, entry.name, written, sent + entry.share);
        webSend.reset();
        break;
    }
    case Outcome::ProtocolError:
        log.error(": HTTP Error: " + webRequest->error());
        addShare();
        break;
    case Outcome::DataProcessingError:
        log.error(": Error: " + webRequest->error());
        addShare();
        break;
    case Outcome::ConnectionError:
    case Outcome::InProgress: break;
    }
    webRequest.reset();
    // Every way through ends here (a task dropped with its owner takes its waiter with it).
    if (finished) *finished = true;
}

}   // namespace emblem::board
