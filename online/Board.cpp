#include "online/Board.h"

#include <charconv>

namespace emblem::board {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}   // namespace

Total ParseTotal(std::string_view reply) {
    Total total;
    const std::size_t first_bar = reply.find('|');
    if (first_bar == std::string_view::npos) return total;
    std::string_view second = reply.substr(first_bar + 1);
    second = TrimBlanks(second.substr(0, second.find('|')));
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
