// The operators' routes under /v1/admin/, behind the admin key.
#include <set>

#include <atomic>
#include <thread>

#include "backup.h"
#include "crypto.h"
#include "logger.h"
#include "router.h"
#include "validate.h"

namespace emblem::server {
namespace json = boost::json;

namespace {

// Keeps the status and code of a malformed call in one place, so the checks below differ only in
// their message.
Response bad_request(std::string_view message) { return Router::error_answer(400, "bad_request", message); }

// The one argument feeds both the message and the Allow header, so the two cannot disagree. HTTP
// asks for that header with every 405. Several methods are given as one string, as "GET, PUT".
Response method_not_allowed(const char* allowed) {
    Response response = Router::error_answer(405, "method_not_allowed", std::string("use ") + allowed);
    response.headers.emplace_back("Allow", allowed);
    return response;
}

// The operators' view of an ad, with its active flag and its three tallies. Players get a shorter
// object, built in Router::ad_request, so a field added here does not reach the game.
json::object ad_json(const Ad& ad) {
    return json::object{{"ad_id", ad.id},
                        {"unit", ad.unit},
                        {"format", ad.format},
                        {"image_url", ad.image_url},
                        {"click_url", ad.click_url},
                        {"seconds", ad.seconds},
                        {"keyword", ad.keyword},
                        {"language", ad.language},
                        {"active", ad.active},
                        {"impressions", ad.impressions},
                        {"clicks", ad.clicks},
                        {"rewards", ad.rewards}};
}

}   // namespace

// Checks the key once for the whole /v1/admin/ tree, then picks the route from `rest`, the path
// after that prefix. admin_counters and admin_ads do not check the key again, so they must be
// reached only through here. Each branch answers exactly once, either at once or from the callback
// that `reply` is moved into.
void Router::admin(const Request& request, std::string_view rest, Reply reply) {
    // A reload may put other settings in place while this request runs. Holding the shared_ptr
    // keeps this copy alive for as long as `admin_key` refers into it.
    const auto live_settings = live();
    const std::string& admin_key = live_settings->admin_key;
    // Without a configured key the routes stay closed to everyone. This comes before the limiter,
    // so such calls use up none of the address's login allowance.
    if (admin_key.empty())
        return reply(error_answer(403, "forbidden", "the admin routes are closed: the server has no admin key"));
    std::string_view header = request.authorization;
    // "Bearer " is 7 characters, so a size above 7 means that at least one character of key
    // follows. Only these two spellings of the scheme are taken: "BEARER x" is refused.
    const bool bearer = header.size() > 7 && (header.starts_with("Bearer ") || header.starts_with("bearer "));
    // An ordinary == may stop at the first difference, and its timing would then tell how much of
    // a guess was right. The limiter is asked only after a mismatch, so the right key gets in even
    // from an address whose allowance is spent. The allowance is the one Router::login draws on,
    // so failed admin calls also count against logins from that address.
    if (!bearer || !constant_time_equal(header.substr(7), admin_key)) {
        // Guessing the key costs a login token per try.
        if (const int wait = login_limiter_.take(client_of(request)); wait > 0) {
            Response response = error_answer(429, "rate_limited", "too many failed admin calls from this address");
            response.headers.emplace_back("Retry-After", std::to_string(wait));
            return reply(std::move(response));
        }
        return reply(error_answer(401, "unauthorized", "the admin key is missing or wrong"));
    }
    const Method method = request.method;

    if (rest == "title-data") {
        if (method == Method::Get) {
            // nullopt stands where Router::title_data passes a ticket's hash: the admin key has
            // already been checked and no player is involved.
            return store_.read_title_data(std::nullopt, unix_seconds(),
                                          [reply = std::move(reply)](TitleDataResult result) {
                                              if (result.outcome != Outcome::Ok) return reply(unavailable());
                                              json::object data;
                                              for (auto& [key, value] : result.data) data[key] = value;
                                              reply(json_answer(200, json::object{{"data", std::move(data)}}));
                                          });
        }
        if (method != Method::Put) return reply(method_not_allowed("GET, PUT"));
        const auto body = parse_object(request.body);
        // `data` points into `body`, which must stay in scope while it is read. It is null both
        // when the body is no JSON object and when the member is missing, so one test below covers
        // both.
        const json::value* data = body ? body->if_contains("data") : nullptr;
        if (!data || !data->is_object())
            return reply(bad_request("the body must be {\"data\": {\"KEY\": \"VALUE\", ...}}"));
        std::map<std::string, std::string> entries;
        // The entries are gathered first and stored afterwards in a single call, so one bad key or
        // value refuses the whole request with nothing written.
        for (const auto& member : data->get_object()) {
            if (!is_name(member.key()))
                return reply(bad_request("a title-data key is 1 to 64 characters of A-Z a-z 0-9 _ -"));
            const json::string* value = member.value().if_string();
            if (!value || !is_clean_text(*value, 16 * 1024))
                return reply(bad_request("a title-data value is a text of at most 16 KiB without control characters"));
            entries.emplace(std::string(member.key()), std::string(*value));
        }
        // Counted before the map is moved into the store call. The answer's "keys" is therefore
        // the number of entries sent, not the number the store holds.
        const auto count = static_cast<std::int64_t>(entries.size());
        return store_.put_title_data(std::move(entries), [reply = std::move(reply), count](Outcome outcome) {
            if (outcome != Outcome::Ok) return reply(unavailable());
            reply(json_answer(200, json::object{{"keys", count}}));
        });
    }
    if (rest.starts_with("statistics/")) {
        if (method != Method::Get) return reply(method_not_allowed("GET"));
        // "statistics/" is 11 characters, so "statistics/wins" gives "wins". `rest` is only a
        // view, so the name becomes a string of its own that the callback can keep.
        const std::string name(rest.substr(11));
        if (!is_name(name)) return reply(bad_request("a statistic name is 1 to 64 characters of A-Z a-z 0-9 _ -"));
        return store_.aggregate_statistic(name, [reply = std::move(reply), name](StatisticAggregate result) {
            if (result.outcome != Outcome::Ok) return reply(unavailable());
            // "max" starts as null and is replaced only when the store reports one, so a caller
            // can tell "no maximum" from a maximum of 0.
            json::object body{{"name", name}, {"players", result.players}, {"sum", result.sum}, {"max", nullptr}};
            if (result.max) body["max"] = *result.max;
            reply(json_answer(200, body));
        });
    }
    // "counters/" is 9 characters. What remains may hold slashes itself: "counters/a/b" passes on
    // "a/b".
    if (rest.starts_with("counters/")) return admin_counters(request, rest.substr(9), std::move(reply));
    if (rest == "backup") {
        if (method != Method::Post) return reply(method_not_allowed("POST"));
        if (!settings_.store.starts_with("sqlite:"))
            return reply(error_answer(409, "not_sqlite",
                                      "only a SQLite store is backed up here; back up PostgreSQL with pg_dump"));
        // One copy at a time, on a thread of its own: the I/O threads keep serving meanwhile.
        static std::atomic<bool> running{false};
        // exchange sets the flag and returns its former value in one step, so of two simultaneous
        // calls only one sees false. The flag is static, hence shared by all requests of the
        // process.
        if (running.exchange(true)) return reply(error_answer(409, "busy", "a backup is already under way"));
        // The thread owns copies of what it uses, the file name after the 7 characters of
        // "sqlite:" and the reply, and refers to neither the router nor the request. It is
        // detached, so handle's caller gets control back at once and the answer comes from this
        // thread.
        std::thread([file = settings_.store.substr(7), reply = std::move(reply)] {
            auto copy = backup_sqlite(file);
            // Cleared before the result is looked at, so a failed copy does not block the next
            // one. Another backup may begin while this answer is still being sent.
            running = false;
            if (!copy) {
                log_error("backup: " + copy.error());
                return reply(error_answer(500, "backup_failed", copy.error()));
            }
            log_info("backup: copied " + std::to_string(copy.value().size()) + " bytes of the store");
            Response response;
            response.content_type = "application/vnd.sqlite3";
            response.body = copy.release();
            reply(std::move(response));
        }).detach();
        return;
    }
    if (rest == "boards") {
        if (method != Method::Post) return reply(method_not_allowed("POST"));
        // 96 random bits for the public code (it only reads), 264 for the private one.
        std::string public_code = to_hex(random_bytes(12));
        // 33 bytes are 11 groups of 3, each giving 4 base64url characters: 44 in all, without
        // padding. Router::board accepts a private code only at that length, and a public one only
        // at 24 hexadecimal characters (12 bytes), so a change of either size must be made there
        // too.
        std::string private_code = to_base64url(random_bytes(33));
        // The store receives only the hash of the private code. The plain code lives on in the
        // callback alone, so this answer is the one occasion to hand it out. Router::board hashes
        // the code of each write the same way to find the board.
        return store_.create_board(
            public_code, sha256_hex(private_code), unix_seconds(),
            [reply = std::move(reply), public_code, private_code](Outcome outcome) {
                if (outcome != Outcome::Ok) return reply(unavailable());
                reply(json_answer(200, json::object{{"public", public_code}, {"private", private_code}}));
            });
    }
    // `rest` goes on whole, unlike for the counters, because admin_ads has to tell "ads" from
    // "ads/ID".
    if (rest == "ads" || rest.starts_with("ads/")) return admin_ads(request, rest, std::move(reply));
    reply(error_answer(404, "not_found", "no such route"));
}

void Router::admin_counters(const Request& request, std::string_view rest, Reply reply) {
    // "seed" is special only for POST. A PUT to it falls through and sets the counter whose path
    // is "seed", which is why the 405 below offers both methods for that path.
    if (rest == "seed" && request.method == Method::Post) {
        const auto body = parse_object(request.body);
        const json::value* paths = body ? body->if_contains("paths") : nullptr;
        if (!paths || !paths->is_array())
            return reply(bad_request("the body must be {\"paths\": [...], \"value\": V}"));
        std::int32_t value = 0;
        // A missing value means 0, but one that is present and no int32 is refused, null included,
        // rather than silently seeding zeros.
        if (body->contains("value")) {
            const auto given = json_int32(body->if_contains("value"));
            if (!given) return reply(bad_request("value must be a signed 32-bit integer"));
            value = *given;
        }
        // The set drops duplicates, so the limit and the totals count distinct paths. With ["a",
        // "a", "b"] the total is 2; if the store creates 1 of them, the answer says 1 created and
        // 1 existing.
        std::set<std::string> unique;
        for (const auto& path : paths->get_array()) {
            const json::string* text = path.if_string();
            if (!text || !is_counter_path(*text))
                return reply(bad_request("a counter path is 1 to 8 segments of 1 to 64 characters of A-Z a-z 0-9 _ -"));
            unique.emplace(*text);
        }
        if (unique.size() > 10000) return reply(bad_request("at most 10000 paths per call"));
        const auto total = static_cast<std::int64_t>(unique.size());
        return store_.seed_counters(
            {unique.begin(), unique.end()}, value, [reply = std::move(reply), total](SeedResult result) {
                if (result.outcome != Outcome::Ok) return reply(unavailable());
                reply(
                    json_answer(200, json::object{{"created", result.created}, {"existing", total - result.created}}));
            });
    }
    if (request.method != Method::Put) return reply(method_not_allowed(rest == "seed" ? "POST, PUT" : "PUT"));
    if (!is_counter_path(rest))
        return reply(bad_request("a counter path is 1 to 8 segments of 1 to 64 characters of A-Z a-z 0-9 _ -"));
    const auto body = parse_object(request.body);
    // An unreadable body, a missing member and a number outside int32 all end as nullopt, so the
    // one message below serves for the three.
    const auto value = body ? json_int32(body->if_contains("value")) : std::nullopt;
    if (!value) return reply(bad_request("the body must be {\"value\": V}, V a signed 32-bit integer"));
    store_.set_counter(std::string(rest), *value, [reply = std::move(reply), value = *value](Outcome outcome) {
        if (outcome != Outcome::Ok) return reply(unavailable());
        reply(json_answer(200, json::object{{"value", value}}));
    });
}

void Router::admin_ads(const Request& request, std::string_view rest, Reply reply) {
    const Method method = request.method;
    // Both addresses give the same report. The method test inside can fail only for "ads/report",
    // since "ads" gets here with GET alone.
    if (rest == "ads/report" || (rest == "ads" && method == Method::Get)) {
        if (method != Method::Get) return reply(method_not_allowed("GET"));
        return store_.report_ads([reply = std::move(reply)](AdsReport report) {
            if (report.outcome != Outcome::Ok) return reply(unavailable());
            json::array ads;
            for (const auto& ad : report.ads) ads.push_back(ad_json(ad));
            reply(json_answer(200, json::object{{"ads", std::move(ads)}}));
        });
    }
    if (rest == "ads") {
        if (method != Method::Post) return reply(method_not_allowed("GET, POST"));
        const auto body = parse_object(request.body);
        if (!body) return reply(bad_request("the body must be a JSON object"));
        // Gives an empty string for a member that is missing or not a string. For the required
        // fields the checks below then refuse it; for keyword and language, empty means that the
        // ad has none.
        auto text = [&](const char* name) -> std::string {
            const json::value* value = body->if_contains(name);
            return value && value->is_string() ? std::string(value->get_string()) : std::string();
        };
        Ad ad;
        ad.unit = text("unit");
        ad.format = text("format");
        ad.image_url = text("image_url");
        ad.click_url = text("click_url");
        ad.keyword = text("keyword");
        ad.language = text("language");
        if (!is_name(ad.unit)) return reply(bad_request("unit must be 1 to 64 characters of A-Z a-z 0-9 _ -"));
        if (ad.format != "banner" && ad.format != "interstitial" && ad.format != "rewarded")
            return reply(bad_request("format must be banner, interstitial or rewarded"));
        if (!is_http_url(ad.image_url) || !is_http_url(ad.click_url))
            return reply(bad_request("image_url and click_url must be http or https addresses"));
        if (!ad.keyword.empty() && !is_name(ad.keyword))
            return reply(bad_request("keyword must be 1 to 64 characters of A-Z a-z 0-9 _ -"));
        if (!ad.language.empty() && !is_language_code(ad.language))
            return reply(bad_request("language must be a language code of 2 or 3 lower-case letters, as fr or en"));
        // Asking for presence first lets a missing member keep the default of Ad, while null, a
        // text or a number outside 0 to 600 is refused.
        if (body->contains("seconds")) {
            const auto seconds = json_int32(body->if_contains("seconds"));
            if (!seconds || *seconds < 0 || *seconds > 600) return reply(bad_request("seconds must be from 0 to 600"));
            ad.seconds = *seconds;
        }
        ad.id = to_hex(random_bytes(8));
        // Copied before the ad is moved into the store call, as the callback still needs it for
        // the answer. The 8 random bytes make 16 hexadecimal characters.
        const std::string id = ad.id;
        return store_.add_ad(std::move(ad), [reply = std::move(reply), id](Outcome outcome) {
            if (outcome != Outcome::Ok) return reply(unavailable());
            reply(json_answer(200, json::object{{"ad_id", id}}));
        });
    }
    // `admin` sends only "ads" or paths starting with "ads/", and the branches above return for
    // "ads" itself. At least 4 characters are therefore present, and substr cannot throw.
    const std::string id(rest.substr(4));
    if (method != Method::Delete) return reply(method_not_allowed("DELETE"));
    if (!is_name(id)) return reply(bad_request("not an ad identifier"));
    store_.remove_ad(id, [reply = std::move(reply)](Outcome outcome) {
        if (outcome == Outcome::NotFound)
            return reply(error_answer(404, "not_found", "no active ad has this identifier"));
        if (outcome != Outcome::Ok) return reply(unavailable());
        // A 204 carries no body, so the content type is cleared as well.
        Response done;
        done.status = 204;
        done.content_type.clear();
        reply(std::move(done));
    });
}

}   // namespace emblem::server
