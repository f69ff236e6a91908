// The game backend's answers and request bodies (the client itself is game_backend.cpp).
#include "engine/game_backend.h"
#include "json_reply.h"

#include <algorithm>
#include <cstdint>

namespace engine::game_backend {

using detail::Json;

namespace {

Error bad(std::string_view answer, const std::string& what) { return Error{std::string(answer) + ": " + what}; }

}   // namespace

// A status of 0 stands for no HTTP answer at all. Otherwise the three parts are joined, as in "401
// not_logged_in: log in before calling the game backend".
std::string ServiceError::report() const {
    if (status == 0) return "connection: " + message;
    return std::to_string(status) + " " + code + ": " + message;
}

// Only the ticket is required. A player_id or newly_created that is missing or of the wrong type
// keeps its default and does not fail the login.
Result<LoginResult> parse_login_reply(std::string_view body) {
    auto root = detail::parse_json_object(body);
    if (!root) return bad("login answer", root.error());
    LoginResult result;
    const Json* ticket = detail::member(root.value(), "session_ticket");
    // The order matters: get_ref throws when the value is not a string, so the type is tested
    // before the text is looked at.
    if (!ticket || !ticket->is_string() || ticket->get_ref<const std::string&>().empty()) {
        return bad("login answer", "\"session_ticket\" is missing or not a text");
    }
    result.session_ticket = ticket->get<std::string>();
    // The ticket goes into every later request's Authorization header.
    if (!http::is_bearer_token(result.session_ticket)) {
        return bad("login answer", "\"session_ticket\" is not a bearer token (A-Z a-z 0-9 - . _ ~ + / =)");
    }
    if (const Json* player = detail::member(root.value(), "player_id"); player && player->is_string()) {
        result.player_id = player->get<std::string>();
    }
    if (const Json* created = detail::member(root.value(), "newly_created"); created && created->is_boolean()) {
        result.newly_created = created->get<bool>();
    }
    return result;
}

Result<UpdateStatisticsResult> parse_statistics_reply(std::string_view body) {
    auto root = detail::parse_json_object(body);
    if (!root) return bad("statistics answer", root.error());
    UpdateStatisticsResult result;
    // The count is only informative: an answer without it is still a success.
    if (const Json* updated = detail::member(root.value(), "updated"); updated && updated->is_number_integer()) {
        // The JSON library keeps large positive numbers as unsigned, and a plain cast could turn
        // them negative. They are capped instead: 18446744073709551615 becomes
        // 9223372036854775807.
        result.updated =
            updated->is_number_unsigned()
                ? static_cast<std::int64_t>(std::min<std::uint64_t>(updated->get<std::uint64_t>(), INT64_MAX))
                : updated->get<std::int64_t>();
    }
    return result;
}

Result<TitleDataResult> parse_title_data_reply(std::string_view body) {
    auto root = detail::parse_json_object(body);
    if (!root) return bad("title data answer", root.error());
    TitleDataResult result;
    const Json* data = detail::member(root.value(), "data");
    // Leaves the optional map unset, which callers can tell from an empty object: {"data": {}}
    // gives a map with no entries.
    if (!data || data->is_null()) return result;
    if (!data->is_object()) return bad("title data answer", "\"data\" is not an object");
    auto& map = result.data.emplace();
    for (const auto& [key, value] : data->items()) {
        // One value of another type refuses the whole answer, so the caller does not work with a
        // partly filled map.
        if (!value.is_string()) return bad("title data answer", "the value of \"" + key + "\" is not a text");
        map.emplace(key, value.get<std::string>());
    }
    return result;
}

// Turns a finished transfer into the error a handler receives. For a connection failure only the
// message is filled in; the other outcomes also get a status and a code.
ServiceError error_of(const http::Transfer& transfer) {
    ServiceError error;
    switch (transfer.outcome()) {
    case http::Outcome::InProgress:
    case http::Outcome::ConnectionError:
        error.message = transfer.error().empty() ? "no answer" : transfer.error();
        return error;
    case http::Outcome::DataProcessingError:
        // An answer did arrive here, so a missing status becomes 200; with 0, report() would call
        // it a connection failure.
        error.status = transfer.status() ? transfer.status() : 200;
        error.code = "bad_reply";
        error.message = transfer.error();
        return error;
    case http::Outcome::Success:
        // A success whose body could not be read; the caller fills in why.
        error.status = transfer.status();
        error.code = "bad_reply";
        return error;
    case http::Outcome::ProtocolError: break;
    }
    error.status = transfer.status();
    // Every error answer of the service is {"error": CODE, "message": TEXT}; anything else
    // (a proxy's page, garbage) is reported with the answer's status line.
    auto root = detail::parse_json_object(transfer.text());
    // Both pointers stay null when the body is not a JSON object, which leads to the "http_error"
    // branch below.
    const Json* code = root ? detail::member(root.value(), "error") : nullptr;
    const Json* message = root ? detail::member(root.value(), "message") : nullptr;
    if (code && code->is_string()) {
        error.code = code->get<std::string>();
        // A known code is enough: a missing message becomes an empty text and does not discard the
        // code.
        error.message = message && message->is_string() ? message->get<std::string>() : "";
    } else {
        error.code = "http_error";
        error.message = transfer.error().empty() ? "the answer is not the service's error report" : transfer.error();
    }
    return error;
}

std::string login_body(std::string_view title_id, std::string_view custom_id, bool create_account) {
    // The ordered type writes members in the order they are added, so equal input gives an equal
    // body.
    nlohmann::ordered_json body;
    body["title_id"] = std::string(title_id);
    body["custom_id"] = std::string(custom_id);
    body["create_account"] = create_account;
    return detail::dump_line(body);
}

std::string statistics_body(const std::vector<StatisticUpdate>& statistics) {
    // Created as an array explicitly, because a default value is null: with no statistics the body
    // carries [] and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const StatisticUpdate& statistic : statistics) {
        nlohmann::ordered_json entry;
        entry["name"] = statistic.name;
        entry["value"] = statistic.value;
        list.push_back(std::move(entry));
    }
    nlohmann::ordered_json body;
    body["statistics"] = std::move(list);
    return detail::dump_line(body);
}

}   // namespace engine::game_backend
