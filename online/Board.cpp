#include "online/Board.h"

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
    // A bar lost or added on the way shifts the fields: the time of the last write would be
    // taken for the total, or a piece of it. So the first field names the entry read, and
    // there is no field after the time (an answer without the time is still read).
    if (reply.substr(0, first_bar) != entry ||
        (second_bar != std::string_view::npos && reply.find('|', second_bar + 1) != std::string_view::npos)) {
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

}   // namespace emblem::board
