// The routes the game calls: the backend, the find counters, the board, ads and consent.
#include <algorithm>
#include <random>

#include "crypto.h"
#include "router.h"
#include "validate.h"

namespace emblem::server {
namespace json = boost::json;

namespace {

Response bad_request(std::string_view message) { return Router::error_answer(400, "bad_request", message); }

// The ads written in the player's language when there are some, else those in no language.
// A request without a language (an older game) takes the ads in no language first, then any.
void keep_ads_of_language(std::vector<Ad>& candidates, const std::string& language) {
    // Narrows the list to one language, but only when at least one ad has it. Otherwise the list
    // stays untouched and false is returned, so that the next choice can be tried on the full
    // list.
    auto keep = [&](const std::string& wanted) {
        const bool any =
            std::any_of(candidates.begin(), candidates.end(), [&](const Ad& ad) { return ad.language == wanted; });
        if (any) std::erase_if(candidates, [&](const Ad& ad) { return ad.language != wanted; });
        return any;
    };
    if (!language.empty() && keep(language)) return;
    // An empty language marks an ad for everyone. With "fr" asked and ads in "en" and "", the
    // first try finds nothing and this one leaves the "" ad.
    if (keep("")) return;
    // Reached when neither the language nor the neutral ads matched. With "fr" asked and only "en"
    // and "de" there, the list is emptied, as no ad is preferred to one in a foreign language.
    // Without a language it stays whole.
    if (!language.empty()) candidates.clear();
}

// `seconds` becomes the Retry-After header, which tells the client how long to wait before it
// tries again.
Response rate_limited(int seconds, std::string_view message) {
    Response response = Router::error_answer(429, "rate_limited", message);
    response.headers.emplace_back("Retry-After", std::to_string(seconds));
    return response;
}

// Used both when the request bears no well-formed ticket and when the store refuses one. The
// client gets the same answer and has the same remedy.
Response unauthorized() {
    return Router::error_answer(401, "unauthorized", "a valid session ticket is needed; log in again");
}

// The board routes speak plain text, errors included, so their branches use this and never the
// JSON helpers.
Response board_text(unsigned status, std::string text) { return Router::text_answer(status, std::move(text)); }

// Null means missing or not a string; callers treat the two alike. The pointer leads into
// `object`, which must outlive it.
const json::string* text_member(const json::object& object, const char* name) {
    const json::value* value = object.if_contains(name);
    return value ? value->if_string() : nullptr;
}

}   // namespace

// Checks the input, makes a fresh ticket and hands the store only its hash. The plain ticket
// travels in the callback and is sent only if the store answers Ok.
void Router::login(const Request& request, Reply reply) {
    // Taken before the body is parsed, so malformed logins use up the allowance too. Failed admin
    // calls draw on the same limiter.
    if (const int wait = login_limiter_.take(client_of(request)); wait > 0)
        return reply(rate_limited(wait, "too many logins from this address"));
    const auto body = parse_object(request.body);
    if (!body) return reply(bad_request("the body must be a JSON object"));
    const json::string* title = text_member(*body, "title_id");
    const json::string* custom = text_member(*body, "custom_id");
    if (!title || !is_name(*title)) return reply(bad_request("title_id must be 1 to 64 characters of A-Z a-z 0-9 _ -"));
    if (!custom || !is_name(*custom))
        return reply(bad_request("custom_id must be 1 to 64 characters of A-Z a-z 0-9 _ -"));
    bool create = false;
    // A missing flag means false, so a player is not asked for by accident. A flag of another
    // type, such as the text "true", is refused rather than guessed at.
    if (const json::value* flag = body->if_contains("create_account")) {
        if (!flag->is_bool()) return reply(bad_request("create_account must be true or false"));
        create = flag->get_bool();
    }
    // An empty list in the settings accepts any title with a valid name; otherwise the title must
    // be listed exactly, with its case.
    if (!settings_.title_ids.empty() && std::find(settings_.title_ids.begin(), settings_.title_ids.end(),
                                                  std::string_view(*title)) == settings_.title_ids.end())
        return reply(bad_request("unknown title_id"));

    const std::string ticket = to_base64url(random_bytes(32));
    LoginRequest login;
    login.title_id = std::string(*title);
    login.custom_id = std::string(*custom);
    login.create_account = create;
    // Made on each login, before it is known whether the player exists. The answer takes player_id
    // from the store's result and not from here.
    login.new_player_id = to_upper_hex(random_bytes(8));
    login.ticket_hash = sha256_hex(ticket);
    login.now = unix_seconds();
    // Times are whole seconds: one more keeps a ticket at least its lifetime (a login at 100.9 s
    // with a lifetime of 1 s would otherwise stop at 101 s, a tenth of a second later).
    login.expires_at = login.now + settings_.ticket_lifetime_seconds + 1;
    store_.login(std::move(login), [reply = std::move(reply), ticket](LoginResult result) {
        if (result.outcome == Outcome::NotFound)
            return reply(error_answer(404, "not_found", "no player for this device; log in with create_account"));
        if (result.outcome != Outcome::Ok) return reply(unavailable());
        reply(json_answer(200, json::object{{"player_id", result.player_id},
                                            {"session_ticket", ticket},
                                            {"newly_created", result.newly_created}}));
    });
}

void Router::statistics(const Request& request, Reply reply) {
    // Only the form of the ticket is checked here. Whether it belongs to a player and still holds
    // is for the store to say, through Outcome::Unauthorized in the callback.
    auto hash = ticket_hash(request);
    if (!hash) return reply(unauthorized());
    const auto body = parse_object(request.body);
    if (!body) return reply(bad_request("the body must be a JSON object"));
    const json::value* list = body->if_contains("statistics");
    if (!list || !list->is_array()) return reply(bad_request("statistics must be an array"));
    const json::array& items = list->get_array();
    // An empty array is an error too, so an update that reaches the store has at least one
    // statistic.
    if (items.empty() || items.size() > 25) return reply(bad_request("an update holds 1 to 25 statistics"));
    StatisticsRequest update;
    // Each item is checked before the store is called, so one bad item refuses the whole update. A
    // name that occurs twice is not merged: both entries are passed on in their order.
    for (const auto& item : items) {
        const json::object* entry = item.if_object();
        if (!entry) return reply(bad_request("each statistic must be an object"));
        const json::string* name = text_member(*entry, "name");
        if (!name || !is_name(*name))
            return reply(bad_request("a statistic name must be 1 to 64 characters of A-Z a-z 0-9 _ -"));
        const auto value = json_int32(entry->if_contains("value"));
        if (!value) return reply(bad_request("a statistic value must be a signed 32-bit integer"));
        const std::string key(*name);
        // How values combine comes from the server's settings by name, never from the request, so
        // a client cannot choose it.
        update.statistics.push_back({key, *value, settings_.aggregation_of(key)});
    }
    update.ticket_hash = std::move(*hash);
    // Milliseconds here, while the window's length is in seconds and login works in whole seconds.
    // The limit goes along with the update because the store does the counting.
    update.now_ms = unix_milliseconds();
    update.window_limit = settings_.statistic_updates_per_window;
    update.window_seconds = settings_.statistic_window_seconds;
    // Built now because `update` is moved into the call below and its fields may not be relied on
    // afterwards. With a limit of 10 and a window of 15 it reads "at most 10 statistic updates per
    // 15 s".
    const std::string limit_message = "at most " + std::to_string(update.window_limit) + " statistic updates per " +
                                      std::to_string(update.window_seconds) + " s";
    store_.update_statistics(std::move(update), [reply = std::move(reply), limit_message](StatisticsResult result) {
        switch (result.outcome) {
        case Outcome::Ok: return reply(json_answer(200, json::object{{"updated", result.updated}}));
        case Outcome::Unauthorized: return reply(unauthorized());
        // The wait comes from the store, which keeps the window, and not from an AddressLimiter as
        // in the other routes.
        case Outcome::RateLimited: return reply(rate_limited(result.retry_after_seconds, limit_message));
        default: return reply(unavailable());
        }
    });
}

void Router::title_data(const Request& request, Reply reply) {
    auto hash = ticket_hash(request);
    if (!hash) return reply(unauthorized());
    // The ticket's hash goes to the store with the current time, so one call both checks the
    // ticket and reads the data. The admin route passes nullopt in its place.
    store_.read_title_data(std::move(*hash), unix_seconds(), [reply = std::move(reply)](TitleDataResult result) {
        if (result.outcome == Outcome::Unauthorized) return reply(unauthorized());
        if (result.outcome != Outcome::Ok) return reply(unavailable());
        json::object data;
        for (auto& [key, value] : result.data) data[key] = value;
        reply(json_answer(200, json::object{{"data", std::move(data)}}));
    });
}

// `route` is an output, set before the first reply in either branch, so the caller knows which
// route it was even when the request is refused.
void Router::counter(const Request& request, std::string_view rest, Reply reply, Route& route) {
    const bool increment = request.method == Method::Post;
    if (increment) {
        route = Route::CounterIncrement;
        // The slash is part of the test, so a POST to "increment" alone, with no counter before
        // it, is a 404. Removing 10 characters turns "finds/a/increment" into "finds/a". A GET
        // keeps the ending and reads a counter of that full path.
        if (!rest.ends_with("/increment")) return reply(error_answer(404, "not_found", "no such route"));
        rest.remove_suffix(10);
    } else {
        route = Route::CounterRead;
        if (request.method != Method::Get) {
            Response response = error_answer(405, "method_not_allowed", "use GET, or POST .../increment");
            response.headers.emplace_back("Allow", "GET, POST");
            return reply(std::move(response));
        }
    }
    // Must follow the removal of the suffix: "/increment" would otherwise count as one of the 8
    // segments.
    if (!is_counter_path(rest))
        return reply(bad_request("a counter path is 1 to 8 segments of 1 to 64 characters of A-Z a-z 0-9 _ -"));
    if (!increment) {
        return store_.read_counter(std::string(rest), [reply = std::move(reply)](CounterResult result) {
            if (result.outcome == Outcome::NotFound)
                return reply(error_answer(404, "not_found", "no counter is stored at this path"));
            if (result.outcome != Outcome::Ok) return reply(unavailable());
            reply(json_answer(200, json::object{{"value", result.value}}));
        });
    }
    // Reads are not limited, and an increment with a bad path has been refused before it costs
    // anything. Ad events draw on the same limiter, so the two share one allowance per address.
    if (const int wait = increment_limiter_.take(client_of(request)); wait > 0)
        return reply(rate_limited(wait, "too many increments from this address"));
    store_.increment_counter(std::string(rest), [reply = std::move(reply)](CounterResult result) {
        switch (result.outcome) {
        case Outcome::Ok: return reply(json_answer(200, json::object{{"value", result.value}}));
        case Outcome::NotFound: return reply(error_answer(404, "not_found", "no counter is stored at this path"));
        // A counter at its largest value gets an error of its own, so the client learns that
        // waiting and trying again will not help.
        case Outcome::Overflow: return reply(error_answer(409, "overflow", "the counter is at its largest value"));
        default: return reply(unavailable());
        }
    });
}

void Router::board(const Request& request, std::string_view rest, Reply reply, Route& route) {
    // CODE/pipe-get/ENTRY or CODE/add-pipe/ENTRY/TOTAL
    std::vector<std::string_view> parts;
    // Cuts the path at each slash and takes the remainder as the last part, since substr accepts
    // npos as a length. "C/add-pipe/bob/7" gives 4 parts. It stops at 5, which already matches
    // neither form, so a path full of slashes is not cut to its end. A trailing slash adds an
    // empty part: "C/pipe-get/bob/" has 4 and is a 404.
    while (true) {
        const auto slash = rest.find('/');
        parts.push_back(rest.substr(0, slash));
        if (slash == std::string_view::npos || parts.size() > 4) break;
        rest.remove_prefix(slash + 1);
    }
    const bool read = parts.size() == 3 && parts[1] == "pipe-get";
    const bool write = parts.size() == 4 && parts[1] == "add-pipe";
    if (!read && !write) return reply(board_text(404, "ERROR: no such request"));
    // Set only once the form is known; for a path of neither form the caller's value stays as it
    // was.
    route = read ? Route::BoardRead : Route::BoardWrite;
    // Writes come by GET as well: the code, the entry and the total are all in the path.
    if (request.method != Method::Get) {
        Response response = board_text(405, "ERROR: use GET");
        response.headers.emplace_back("Allow", "GET");
        return reply(std::move(response));
    }
    const std::string code(parts[0]);
    const std::string entry(parts[2]);
    if (read) {
        // Public codes are 24 lower-case hexadecimal characters; anything else names no board.
        if (!is_hex(code, 24, HexCase::Lower)) return reply(board_text(403, "ERROR: unknown board"));
        if (!is_name(entry)) return reply(board_text(400, "ERROR: an entry is 1 to 64 characters of A-Z a-z 0-9 _ -"));
        return store_.read_board(code, entry, [reply = std::move(reply), entry](BoardReadResult result) {
            if (result.outcome == Outcome::NotFound) return reply(board_text(403, "ERROR: unknown board"));
            if (result.outcome != Outcome::Ok) return reply(board_text(503, "ERROR: the store cannot be reached"));
            // A known board without this entry is no error: the answer is 200 with an empty text,
            // while an unknown board gives 403.
            if (!result.entry) return reply(board_text(200, ""));
            // The line is ENTRY|TOTAL|UPDATED, as "bob|7|1700000000". The entry passed is_name, so
            // it cannot hold a "|" that would shift the fields.
            reply(board_text(
                200, entry + "|" + std::to_string(result.entry->total) + "|" + std::to_string(result.entry->updated)));
        });
    }
    // Private codes are 44 characters of A-Z a-z 0-9 _ -; a public code cannot write.
    bool private_form = code.size() == 44;
    // isalnum is undefined for negative values, which a plain char may have for bytes above 127,
    // hence the cast.
    for (char c : code)
        private_form = private_form && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
    if (!private_form) return reply(board_text(403, "ERROR: unknown board"));
    if (!is_name(entry)) return reply(board_text(400, "ERROR: an entry is 1 to 64 characters of A-Z a-z 0-9 _ -"));
    const auto total = parse_int32(parts[3]);
    // The look at the first character is for "-0", whose value is not below 0 and would pass the
    // test before it.
    if (!total || *total < 0 || parts[3][0] == '-')
        return reply(board_text(400, "ERROR: a total is a whole number from 0 to 2147483647"));
    // The board is found by the hash of its private code, the form in which the admin route stored
    // it. An unknown code gets the same 403 and text as a malformed one.
    store_.write_board(sha256_hex(code), entry, *total, unix_seconds(), [reply = std::move(reply)](Outcome outcome) {
        if (outcome == Outcome::NotFound) return reply(board_text(403, "ERROR: unknown board"));
        if (outcome != Outcome::Ok) return reply(board_text(503, "ERROR: the store cannot be reached"));
        reply(board_text(200, "OK"));
    });
}

// Needs neither the store nor a ticket, so it is answered at once from the query and the settings.
void Router::consent(std::string_view query, Reply reply) {
    const auto geo = query_parameter(query, "geo").value_or("auto");
    if (geo != "eea" && geo != "other" && geo != "auto") return reply(bad_request("geo must be eea, other or auto"));
    // Only the form of the device is checked; the answer does not depend on it. Missing and empty
    // are both accepted.
    if (const auto device = query_parameter(query, "device");
        device && !device->empty() && !is_hex(*device, 32, HexCase::Upper))
        return reply(bad_request("device must be 32 upper-case hexadecimal characters"));
    // The player's choice is kept on the device, so the service only says whether the law of
    // the player's region asks for a choice; it never answers "obtained".
    const bool eea = geo == "eea" || (geo == "auto" && settings_.consent_auto_geography == "eea");
    reply(json_answer(200, json::object{{"status", eea ? "required" : "not_required"}, {"form_available", eea}}));
}

void Router::ad_request(std::string_view unit, std::string_view query, Reply reply) {
    if (!is_name(unit)) return reply(bad_request("an ad unit is 1 to 64 characters of A-Z a-z 0-9 _ -"));
    const auto format = query_parameter(query, "format");
    if (!format || (*format != "banner" && *format != "interstitial" && *format != "rewarded"))
        return reply(bad_request("format must be banner, interstitial or rewarded"));
    // Missing and empty mean the same for kw and lang: no wish. The format above has no such
    // default and must be given.
    const auto keyword = query_parameter(query, "kw").value_or("");
    if (!keyword.empty() && !is_name(keyword))
        return reply(bad_request("kw must be 1 to 64 characters of A-Z a-z 0-9 _ -"));
    const auto language = query_parameter(query, "lang").value_or("");
    if (!language.empty() && !is_language_code(language))
        return reply(bad_request("lang must be a language code of 2 or 3 lower-case letters"));
    // The store chooses by unit, format and keyword but is not told the language, which is applied
    // to its candidates in the callback. The strings are copies, as the arguments here are only
    // views.
    store_.pick_ads(std::string(unit), std::string(*format), std::string(keyword),
                    [reply = std::move(reply), language = std::string(language)](AdPickResult result) {
                        if (result.outcome != Outcome::Ok) return reply(unavailable());
                        keep_ads_of_language(result.candidates, language);
                        // Having no ad to show is an ordinary outcome, a 204 without a body. The
                        // test also has to come before the pick, where a size of 0 would be a
                        // division by zero.
                        if (result.candidates.empty()) {
                            Response none;
                            none.status = 204;
                            none.content_type.clear();
                            return reply(std::move(none));
                        }
                        // Each thread has its own generator, seeded at its first pick, so
                        // concurrent callbacks need no lock. The remainder by the size is a valid
                        // index.
                        thread_local std::minstd_rand pick(std::random_device{}());
                        const Ad& ad = result.candidates[pick() % result.candidates.size()];
                        reply(json_answer(200, json::object{{"ad_id", ad.id},
                                                            {"image_url", ad.image_url},
                                                            {"click_url", ad.click_url},
                                                            {"seconds", ad.seconds}}));
                    });
}

void Router::ad_event(const Request& request, Reply reply) {
    // Taken before the body is read, so malformed events count against the address too, unlike a
    // bad path in `counter`.
    if (const int wait = increment_limiter_.take(client_of(request)); wait > 0)
        return reply(rate_limited(wait, "too many ad events from this address"));
    const auto body = parse_object(request.body);
    if (!body) return reply(bad_request("the body must be a JSON object"));
    const json::string* id = text_member(*body, "ad_id");
    const json::string* kind = text_member(*body, "event");
    if (!id || !is_name(*id)) return reply(bad_request("ad_id must be an ad's identifier"));
    if (!kind || (*kind != "impression" && *kind != "click" && *kind != "reward"))
        return reply(bad_request("event must be impression, click or reward"));
    // The last branch takes whatever is left, which is "reward" only because the check above
    // admits just three texts. A kind added there needs a branch here, or it would be recorded as
    // a reward.
    const AdEvent event = *kind == "impression" ? AdEvent::Impression
                          : *kind == "click"    ? AdEvent::Click
                                                : AdEvent::Reward;
    store_.record_ad_event(std::string(*id), event, [reply = std::move(reply)](Outcome outcome) {
        if (outcome == Outcome::NotFound) return reply(error_answer(404, "not_found", "no ad has this identifier"));
        if (outcome != Outcome::Ok) return reply(unavailable());
        Response done;
        done.status = 204;
        done.content_type.clear();
        reply(std::move(done));
    });
}

}   // namespace emblem::server
