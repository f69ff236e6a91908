// The wire contract, against the real server on each store.
#include <algorithm>
#include <fstream>
#include <thread>

#include "store_fixture.h"

namespace emblem::server::testing {
namespace {
namespace json = boost::json;

// Each test starts a server through the store fixture, opens an HTTP client and compares status
// codes, headers and bodies with what clients may rely on. Player calls usually log in first and
// pass the returned ticket as the last argument of call, while operator calls go through
// admin_call. The operator routes also serve as the witness: after refused requests, tests read
// aggregates or reports to show that nothing was stored. The suite is instantiated for SQLite and
// Postgres at the end, so an expectation here has to hold on both.
class ContractTest : public StoreTest {
protected:
    // The ticket stays empty unless the login answered 200, so check the status before using it.
    struct Login {
        HttpAnswer answer;
        std::string ticket;
    };
    // The device is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
    // With create set to false the login becomes a pure lookup, which answers 404 for a device
    // that has no player yet.
    Login login(HttpClient& client, const std::string& device, bool create = true) {
        const std::string body = std::string(R"({"title_id": "emblem", "custom_id": ")") + device +
                                 R"(", "create_account": )" + (create ? "true" : "false") + "}";
        Login result{call(client, "POST", "/v1/login", body), {}};
        // Only a successful answer is read for a ticket, because at() throws when the key is
        // absent and that would hide the refusal the caller wants to inspect.
        if (result.answer.status == 200)
            result.ticket = json::value_to<std::string>(body_of(result.answer).at("session_ticket"));
        return result;
    }
    // The name goes in unescaped. For example, statistic("Best", 9) gives {"statistics": [{"name":
    // "Best", "value": 9}]}, a batch of one update.
    static std::string statistic(const std::string& name, long long value) {
        return R"({"statistics": [{"name": ")" + name + R"(", "value": )" + std::to_string(value) + "}]}";
    }
    // Checks the shared shape of JSON errors: a status, a machine-readable code and a message that
    // must be a string but whose wording is left free.
    static void expect_error(const HttpAnswer& answer, int status, const char* code) {
        EXPECT_EQ(answer.status, status) << answer.body;
        const json::value body = body_of(answer);
        // at() would throw on a body that is not an object. The assertion returns from this helper
        // only, so the calling test carries on after the failure.
        ASSERT_TRUE(body.is_object()) << answer.body;
        EXPECT_EQ(body.at("error"), code) << answer.body;
        EXPECT_TRUE(body.at("message").is_string());
    }
};

TEST_P(ContractTest, OneDeviceIsOnePlayerAndItsTicketOpensTheBackend) {
    auto& server = start();
    auto client = server.client();
    const std::string device = "0123456789abcdef0123456789abcdef";

    // This has to come before the creating login: the 404 shows that a lookup leaves no player
    // behind, since the next login still reports newly_created as true.
    expect_error(login(client, device, false).answer, 404, "not_found");
    const auto first = login(client, device);
    ASSERT_EQ(first.answer.status, 200) << first.answer.body;
    EXPECT_EQ(body_of(first.answer).at("newly_created"), true);
    // With an alphabet of 64 letters each character carries 6 bits, so 22 characters give 132 bits
    // while 21 would give only 126.
    EXPECT_GE(first.ticket.size(), 22u);   // at least 128 bits
    // The same device without permission to create now succeeds, which proves the player was
    // stored. It gets the same player_id but a fresh ticket.
    const auto second = login(client, device, false);
    ASSERT_EQ(second.answer.status, 200);
    EXPECT_EQ(body_of(second.answer).at("newly_created"), false);
    EXPECT_EQ(body_of(second.answer).at("player_id"), body_of(first.answer).at("player_id"));
    EXPECT_NE(second.ticket, first.ticket);
    const auto other = login(client, "fedcba9876543210fedcba9876543210");
    EXPECT_NE(body_of(other.answer).at("player_id"), body_of(first.answer).at("player_id"));

    // The first ticket is used after the second login on purpose: a new login must not revoke
    // earlier tickets. The title-data call below uses the second one, so both are shown to work.
    auto updated = call(client, "POST", "/v1/statistics", statistic("TempsJoue", 42), first.ticket);
    EXPECT_EQ(updated.status, 200);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro arguments at the comma.
    EXPECT_EQ(body_of(updated), (json::value{{"updated", 1}}));
    auto data = call(client, "GET", "/v1/title-data", {}, second.ticket);
    EXPECT_EQ(data.status, 200);
    EXPECT_EQ(body_of(data), (json::value{{"data", json::object{}}}));

    // No ticket, a ticket nobody issued, a malformed header: 401, and nothing is written.
    expect_error(call(client, "POST", "/v1/statistics", statistic("TempsJoue", 1)), 401, "unauthorized");
    expect_error(call(client, "POST", "/v1/statistics", statistic("TempsJoue", 1), std::string(43, 'A')), 401,
                 "unauthorized");
    expect_error(call(client, "GET", "/v1/title-data", {}, "x"), 401, "unauthorized");
    // One player with sum 42 shows that the refused updates, which all carried the value 1,
    // neither replaced the stored value nor added a player.
    auto aggregate = admin_call(client, "GET", "/v1/admin/statistics/TempsJoue");
    EXPECT_EQ(body_of(aggregate), (json::value{{"name", "TempsJoue"}, {"players", 1}, {"sum", 42}, {"max", 42}}));
}

TEST_P(ContractTest, RefusesMalformedBackendBodies) {
    auto& server = start();
    auto client = server.client();
    // A valid ticket is needed so that the bad updates below fail on their bodies with 400 and not
    // earlier with 401.
    const auto player = login(client, "device1");
    const char* bad_logins[] = {
        "",
        "[]",
        "{",
        R"({"title_id": "emblem"})",
        R"({"title_id": "emblem", "custom_id": 7, "create_account": true})",
        R"({"title_id": "em blem", "custom_id": "d", "create_account": true})",
        R"({"title_id": "emblem", "custom_id": "d", "create_account": "yes"})",
    };
    for (const char* body : bad_logins) expect_error(call(client, "POST", "/v1/login", body), 400, "bad_request");
    // The list covers wrong shapes and values just past a limit: 2147483648 is one more than a
    // signed 32-bit integer holds, and the last name has 65 characters. The entry with 64 * 26 =
    // 1664 blanks is well-formed JSON, but its list is still empty.
    const std::string bad_updates[] = {
        "{}",
        R"({"statistics": []})",
        R"({"statistics": {}})",
        R"({"statistics": [1]})",
        R"({"statistics": [{"name": "", "value": 1}]})",
        R"({"statistics": [{"name": "a/b", "value": 1}]})",
        R"({"statistics": [{"name": "A", "value": 2147483648}]})",
        R"({"statistics": [{"name": "A", "value": 1.5}]})",
        R"({"statistics": [{"name": "A", "value": "1"}]})",
        "{\"statistics\": [" + std::string(64 * 26, ' ') + "]}",
        R"({"statistics": [{"name": ")" + std::string(65, 'a') + R"(", "value": 1}]})",
    };
    for (const auto& body : bad_updates)
        expect_error(call(client, "POST", "/v1/statistics", body, player.ticket), 400, "bad_request");
    // Builds updates S0 to S25, each valid on its own, so the number of entries, 26, is what gets
    // the batch refused. The closing brackets are added in the call.
    std::string many = R"({"statistics": [)";
    for (int i = 0; i < 26; ++i)
        many += std::string(i ? "," : "") + R"({"name": "S)" + std::to_string(i) + R"(", "value": 1})";
    expect_error(call(client, "POST", "/v1/statistics", many + "]}", player.ticket), 400, "bad_request");
    // 65 * 1024 = 66560 bytes exceed the 64 KiB limit of 65536. Blanks are not valid JSON either,
    // so expecting 413 and not 400 fixes that size takes precedence over content.
    expect_error(call(client, "POST", "/v1/statistics", std::string(65 * 1024, ' '), player.ticket), 413,
                 "payload_too_large");
    // Several refused updates used the name A, so a count of zero players shows that none of them
    // was partly stored.
    auto aggregate = admin_call(client, "GET", "/v1/admin/statistics/A");
    EXPECT_EQ(body_of(aggregate).at("players"), 0);
}

TEST_P(ContractTest, CombinesStatisticsAsTheSettingsSay) {
    // Only Best and Total are configured. Ouverture and Logo3-0 are left out so that the test also
    // pins how the server combines them by default.
    auto& server = start({R"({"statistics": {"Best": "max", "Total": "sum"}})"});
    auto client = server.client();
    const auto a = login(client, "deviceA"), b = login(client, "deviceB");
    // Three ones become 3 for this player, so Ouverture adds up without being configured. With the
    // single 1 from the second player the aggregate is sum 4 and max 3.
    for (int value : {1, 1, 1})
        ASSERT_EQ(call(client, "POST", "/v1/statistics", statistic("Ouverture", value), a.ticket).status, 200);
    // The largest value sits in the middle, so the expected 9 cannot be confused with the last
    // value, 3, or the sum, 17.
    for (int value : {5, 9, 3}) call(client, "POST", "/v1/statistics", statistic("Best", value), a.ticket);
    // The same values on an unconfigured name keep the last one, 3. The second player's -4 then
    // makes the sum 3 - 4 = -1 with max 3, which also shows that negative values are accepted.
    for (int value : {5, 9, 3}) call(client, "POST", "/v1/statistics", statistic("Logo3-0", value), a.ticket);
    // The first update already reaches the 32-bit limit. Adding 5 must stay at 2147483647, where
    // wrapping would give -2147483644.
    call(client, "POST", "/v1/statistics", statistic("Total", 2147483647), a.ticket);
    call(client, "POST", "/v1/statistics", statistic("Total", 5), a.ticket);
    call(client, "POST", "/v1/statistics", statistic("Ouverture", 1), b.ticket);
    call(client, "POST", "/v1/statistics", statistic("Logo3-0", -4), b.ticket);

    auto aggregate = [&](const char* name) {
        return body_of(admin_call(client, "GET", std::string("/v1/admin/statistics/") + name));
    };
    EXPECT_EQ(aggregate("Ouverture"), (json::value{{"name", "Ouverture"}, {"players", 2}, {"sum", 4}, {"max", 3}}));
    EXPECT_EQ(aggregate("Best").at("max"), 9);
    EXPECT_EQ(aggregate("Logo3-0"), (json::value{{"name", "Logo3-0"}, {"players", 2}, {"sum", -1}, {"max", 3}}));
    EXPECT_EQ(aggregate("Total").at("max"), 2147483647);   // a sum stops at the largest value
    // A name without values is an ordinary answer and not a 404. Its max is null because 0 would
    // look like a real value.
    EXPECT_EQ(aggregate("Nobody"), (json::value{{"name", "Nobody"}, {"players", 0}, {"sum", 0}, {"max", nullptr}}));
}

TEST_P(ContractTest, LimitsStatisticUpdatesPerPlayer) {
    // The window is far longer than the test should take, so the fourth update is meant to meet a
    // limit still in force.
    auto& server = start({R"({"statistic_rate_limit": {"updates": 3, "window_seconds": 120}})"});
    auto client = server.client();
    const auto a = login(client, "deviceA"), b = login(client, "deviceB");
    // The values 0, 1 and 2 use up the allowance and leave 2 stored, because this statistic keeps
    // its last value.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(call(client, "POST", "/v1/statistics", statistic("TempsJoue", i), a.ticket).status, 200);
    // 99 is easy to recognise: had the refused update been stored, the sum at the end would be 99
    // + 7 and not 2 + 7.
    const auto limited = call(client, "POST", "/v1/statistics", statistic("TempsJoue", 99), a.ticket);
    expect_error(limited, 429, "rate_limited");
    EXPECT_EQ(json::value_to<std::string>(body_of(limited).at("message")), "at most 3 statistic updates per 120 s");
    // The header must exist before it is read, since at() throws on a missing key. Its value has
    // to lie between 1 and the window length, so a client is not told to retry at once or to wait
    // longer than a window.
    ASSERT_TRUE(limited.headers.count("retry-after"));
    EXPECT_GE(std::stoi(limited.headers.at("retry-after")), 1);
    EXPECT_LE(std::stoi(limited.headers.at("retry-after")), 120);
    // The limit is counted per player: the second player can still write while the first one is
    // blocked.
    EXPECT_EQ(call(client, "POST", "/v1/statistics", statistic("TempsJoue", 7), b.ticket).status, 200);
    EXPECT_EQ(body_of(admin_call(client, "GET", "/v1/admin/statistics/TempsJoue")).at("sum"), 2 + 7);
}

TEST_P(ContractTest, TicketsExpire) {
    auto& server = start({R"({"ticket_lifetime_seconds": 1})"});
    auto client = server.client();
    const auto player = login(client, "device1");
    // This has to run within the one-second lifetime. It shows the ticket worked at first, so the
    // later 401 comes from its age.
    ASSERT_EQ(call(client, "GET", "/v1/title-data", {}, player.ticket).status, 200);
    // The wait passes the lifetime by more than a full second, which leaves room for expiry times
    // kept in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    expect_error(call(client, "GET", "/v1/title-data", {}, player.ticket), 401, "unauthorized");
    expect_error(call(client, "POST", "/v1/statistics", statistic("TempsJoue", 1), player.ticket), 401, "unauthorized");
}

TEST_P(ContractTest, TitleDataIsWhatTheOperatorsLastPut) {
    auto& server = start();
    auto client = server.client();
    const auto player = login(client, "device1");
    // Values are strings even where they look like numbers, because title data refuses other
    // types, as the last part of this test shows. The empty string must come back as a present
    // key.
    const json::value notice = {{"Notif2Text", "Hello"},    {"Notif2IsAfficheButton", "1"},
                                {"Notif2CouleurText", "2"}, {"Notif2LienButton", "https://example.org/"},
                                {"Notif2ButtonText", "Go"}, {"Notif2LienImage", ""}};
    ASSERT_EQ(admin_call(client, "PUT", "/v1/admin/title-data", json::serialize(json::object{{"data", notice}})).status,
              200);
    EXPECT_EQ(body_of(call(client, "GET", "/v1/title-data", {}, player.ticket)), (json::value{{"data", notice}}));
    // A put replaces the whole set and does not merge: the six notice keys must be gone and only
    // Other left.
    ASSERT_EQ(admin_call(client, "PUT", "/v1/admin/title-data", R"({"data": {"Other": "x"}})").status, 200);
    EXPECT_EQ(body_of(call(client, "GET", "/v1/title-data", {}, player.ticket)),
              (json::value{{"data", {{"Other", "x"}}}}));
    // A body near the 64 KiB limit arrives whole.
    const std::string long_text(15000, 'x');
    std::string big = R"({"data": {)";
    for (int i = 0; i < 4; ++i)
        big += std::string(i ? "," : "") + "\"K" + std::to_string(i) + "\": \"" + long_text + "\"";
    EXPECT_EQ(body_of(admin_call(client, "PUT", "/v1/admin/title-data", big + "}}")), (json::value{{"keys", 4}}));
    // Restores a small known state, so the final read can show that the two refused puts below
    // changed nothing.
    ASSERT_EQ(admin_call(client, "PUT", "/v1/admin/title-data", R"({"data": {"Other": "x"}})").status, 200);
    expect_error(admin_call(client, "PUT", "/v1/admin/title-data", R"({"data": {"A": 1}})"), 400, "bad_request");
    expect_error(admin_call(client, "PUT", "/v1/admin/title-data", R"({"data": {"bad key": "x"}})"), 400,
                 "bad_request");
    EXPECT_EQ(body_of(call(client, "GET", "/v1/title-data", {}, player.ticket)),
              (json::value{{"data", {{"Other", "x"}}}}));
}

TEST_P(ContractTest, CountersIncrementAtomicallyAndNeverAppearByThemselves) {
    auto& server = start();
    auto client = server.client();
    const std::string path = "StatsLogos/LogoFindNiv03/7";
    expect_error(call(client, "GET", "/v1/counters/" + path), 404, "not_found");
    // An increment must not create a counter. The read after it confirms that the path is still
    // absent and that the refusal had no side effect.
    expect_error(call(client, "POST", "/v1/counters/" + path + "/increment"), 404, "not_found");
    expect_error(call(client, "GET", "/v1/counters/" + path), 404, "not_found");   // still absent

    // Seeding is what brings the counters into being. A/B is created here too, for the overflow
    // check further down.
    auto seeded =
        admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": [")" + path + R"(", "A/B"], "value": 0})");
    EXPECT_EQ(body_of(seeded), (json::value{{"created", 2}, {"existing", 0}}));
    // The answer carries the value after the increment, so a counter seeded with 0 returns 1 and
    // then 2.
    EXPECT_EQ(body_of(call(client, "POST", "/v1/counters/" + path + "/increment")), (json::value{{"value", 1}}));
    EXPECT_EQ(body_of(call(client, "POST", "/v1/counters/" + path + "/increment")), (json::value{{"value", 2}}));
    EXPECT_EQ(body_of(call(client, "GET", "/v1/counters/" + path)), (json::value{{"value", 2}}));
    // Seeding again keeps what is there.
    seeded = admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": [")" + path + R"("], "value": 0})");
    EXPECT_EQ(body_of(seeded), (json::value{{"created", 0}, {"existing", 1}}));
    EXPECT_EQ(body_of(call(client, "GET", "/v1/counters/" + path)), (json::value{{"value", 2}}));

    // At the largest value an increment answers 409 and changes nothing.
    ASSERT_EQ(admin_call(client, "PUT", "/v1/admin/counters/A/B", R"({"value": 2147483646})").status, 200);
    EXPECT_EQ(body_of(call(client, "POST", "/v1/counters/A/B/increment")), (json::value{{"value", 2147483647}}));
    expect_error(call(client, "POST", "/v1/counters/A/B/increment"), 409, "overflow");
    EXPECT_EQ(body_of(call(client, "GET", "/v1/counters/A/B")), (json::value{{"value", 2147483647}}));

    // The paths cover empty segments, a stray slash at either end, an encoded slash, dots and nine
    // segments, one more than the longest path accepted below.
    const char* bad_paths[] = {"", "a//b", "a/b/", "/a", "a/b%2Fc", "a/b/c/d/e/f/g/h/i", "a.b", "a/../b"};
    for (const char* bad : bad_paths) {
        const auto answer = call(client, "GET", std::string("/v1/counters/") + bad);
        // Either status will do, since what matters is that no such path reaches a counter.
        EXPECT_TRUE(answer.status == 400 || answer.status == 404) << bad << " " << answer.status;
    }
    // Eight segments with a first one of 64 characters are well formed, so the answer is 404 for
    // an absent counter. One character more makes the path itself invalid and gives 400.
    EXPECT_EQ(call(client, "GET", "/v1/counters/" + std::string(64, 'a') + "/b/c/d/e/f/g/h").status, 404);
    EXPECT_EQ(call(client, "GET", "/v1/counters/" + std::string(65, 'a')).status, 400);
}

TEST_P(ContractTest, BoardsAnswerInPlainTextAndOnlyThePrivateCodeWrites) {
    auto& server = start();
    auto client = server.client();
    const auto created = body_of(admin_call(client, "POST", "/v1/admin/boards"));
    const std::string public_code = json::value_to<std::string>(created.at("public"));
    const std::string private_code = json::value_to<std::string>(created.at("private"));
    // The codes differ in length and alphabet: 24 lowercase hexadecimal characters for reading, 44
    // URL-friendly ones for writing. Both can be placed in a path without escaping.
    EXPECT_EQ(public_code.size(), 24u);
    EXPECT_EQ(private_code.size(), 44u);
    EXPECT_EQ(public_code.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(private_code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-"),
              std::string::npos);

    // A known board without an entry answers 200 with an empty body, which a client can tell apart
    // from the 403 for an unknown board.
    auto empty = call(client, "GET", "/lb/" + public_code + "/pipe-get/Ouverture");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, "");
    // Only the start is compared, so a charset parameter may follow.
    EXPECT_TRUE(empty.headers.at("content-type").starts_with("text/plain"));
    // Writing is done with a GET here, so the private code in the path is the only credential.
    auto written = call(client, "GET", "/lb/" + private_code + "/add-pipe/Ouverture/123");
    EXPECT_EQ(written.status, 200);
    EXPECT_EQ(written.body, "OK");
    auto read = call(client, "GET", "/lb/" + public_code + "/pipe-get/Ouverture");
    ASSERT_EQ(read.status, 200);
    EXPECT_TRUE(read.body.starts_with("Ouverture|123|")) << read.body;
    // "Ouverture|123|" is 9 + 1 + 3 + 1 = 14 characters long, so the number begins at index 14. It
    // is a Unix time in seconds and may differ from this machine's clock by up to 60.
    const long long updated = std::stoll(read.body.substr(14));
    EXPECT_NEAR(
        updated,
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count(),
        60);

    // Four cases share one answer: the public code used to write, an unknown code of each length,
    // and the private code used to read. The identical text does not reveal which of them applied.
    for (const std::string& refused :
         {"/lb/" + public_code + "/add-pipe/Ouverture/5", "/lb/" + std::string(24, '0') + "/pipe-get/Temps",
          "/lb/" + std::string(44, 'A') + "/add-pipe/Temps/5", "/lb/" + private_code + "/pipe-get/Temps"}) {
        auto answer = call(client, "GET", refused);
        EXPECT_EQ(answer.status, 403) << refused;
        EXPECT_EQ(answer.body, "ERROR: unknown board");
    }
    // Dividing by 100 accepts any 4xx status, so the exact code for a bad total is left open. The
    // range runs from 0 or above up to 2147483647, which is accepted just below.
    for (const char* total : {"-1", "2147483648", "12a", "", "1.5"})
        EXPECT_EQ(call(client, "GET", "/lb/" + private_code + "/add-pipe/Temps/" + total).status / 100, 4) << total;
    EXPECT_EQ(call(client, "GET", "/lb/" + private_code + "/add-pipe/Temps/2147483647").status, 200);
    EXPECT_TRUE(call(client, "GET", "/lb/" + public_code + "/pipe-get/Temps").body.starts_with("Temps|2147483647|"));
    // The value is still 123, so the refused write of 5 through the public code had no effect, nor
    // did writing another name on the same board.
    EXPECT_EQ(call(client, "GET", "/lb/" + public_code + "/pipe-get/Ouverture").body.substr(0, 14), "Ouverture|123|");
}

TEST_P(ContractTest, HouseAdsAreServedAndTheirEventsCounted) {
    auto& server = start();
    auto client = server.client();
    // Having no ad to show is a normal outcome: 204 with an empty body, not an error.
    auto none = call(client, "GET", "/v1/ads/unit1?format=banner");
    EXPECT_EQ(none.status, 204);
    EXPECT_EQ(none.body, "");
    const auto added = admin_call(client, "POST", "/v1/admin/ads",
                                  R"({"unit": "unit1", "format": "rewarded", "image_url": "https://example.org/a.png",)"
                                  R"( "click_url": "https://example.org/", "seconds": 15})");
    ASSERT_EQ(added.status, 200) << added.body;
    const std::string id = json::value_to<std::string>(body_of(added).at("ad_id"));
    // The unit matches but the stored ad is rewarded, so a banner request must still get nothing.
    EXPECT_EQ(call(client, "GET", "/v1/ads/unit1?format=banner").status, 204);
    // The comparison is exact, so unit and format must not appear in the answer. The extra kw
    // parameter does not keep the ad from being served.
    EXPECT_EQ(body_of(call(client, "GET", "/v1/ads/unit1?format=rewarded&kw=game")),
              (json::value{{"ad_id", id},
                           {"image_url", "https://example.org/a.png"},
                           {"click_url", "https://example.org/"},
                           {"seconds", 15}}));
    // The impression is sent twice so that the report's counts of 2, 1 and 1 cannot hide
    // impressions mixed up with another event.
    for (const char* event : {"impression", "impression", "click", "reward"}) {
        auto answer =
            call(client, "POST", "/v1/ads/events", R"({"ad_id": ")" + id + R"(", "event": ")" + event + R"("})");
        EXPECT_EQ(answer.status, 204);
        EXPECT_EQ(answer.body, "");
    }
    // An unknown ad is 404 even with a valid event, while an unknown event is 400 even on an
    // existing ad.
    expect_error(call(client, "POST", "/v1/ads/events", R"({"ad_id": "nope", "event": "click"})"), 404, "not_found");
    expect_error(call(client, "POST", "/v1/ads/events", R"({"ad_id": ")" + id + R"(", "event": "view"})"), 400,
                 "bad_request");
    expect_error(call(client, "GET", "/v1/ads/unit1?format=video"), 400, "bad_request");
    // Only web addresses are acceptable as pictures; a javascript: one is refused when the ad is
    // added, before any game could receive it.
    expect_error(
        admin_call(client, "POST", "/v1/admin/ads",
                   R"({"unit": "u", "format": "banner", "image_url": "javascript:x", "click_url": "https://a/"})"),
        400, "bad_request");
    const auto report = body_of(admin_call(client, "GET", "/v1/admin/ads/report"));
    // A single entry shows that the refused ad was not stored, and the counts below show that the
    // refused events were not added.
    ASSERT_EQ(report.at("ads").as_array().size(), 1u);
    const auto& ad = report.at("ads").as_array()[0];
    EXPECT_EQ(ad.at("impressions"), 2);
    EXPECT_EQ(ad.at("clicks"), 1);
    EXPECT_EQ(ad.at("rewards"), 1);
}

TEST_P(ContractTest, AnAdOfThePlayersLanguageWinsOverOneInNoLanguage) {
    auto& server = start();
    auto client = server.client();
    // The picture's file name is the unit followed by the language, so an answer tells which ad
    // was picked: add("both", "fr") yields bothfr.png. An empty language leaves the field out of
    // the request altogether.
    auto add = [&](const std::string& unit, const std::string& language) {
        std::string body = R"({"unit": ")" + unit + R"(", "format": "banner", "image_url": "https://example.org/)" +
                           unit + language + R"(.png", "click_url": "https://example.org/")";
        if (!language.empty()) body += R"(, "language": ")" + language + R"(")";
        const auto added = admin_call(client, "POST", "/v1/admin/ads", body + "}");
        EXPECT_EQ(added.status, 200) << added.body;
    };
    // The three units cover the choices: both has an ad without a language beside two with one,
    // plain has only one without, and foreign has only an Italian one. A request without a
    // language prefers the unmarked ad but still gets the Italian one when nothing else exists.
    add("both", "");
    add("both", "fr");
    add("both", "de");
    add("plain", "");
    add("foreign", "it");
    auto picture = [&](const std::string& target) -> std::string {
        const auto answer = call(client, "GET", target);
        if (answer.status != 200) return std::to_string(answer.status);
        return json::value_to<std::string>(body_of(answer).at("image_url")).substr(20);
    };
    struct Case {
        const char* target;
        const char* picture;   // the answer's picture, or its status
    } cases[] = {
        {"/v1/ads/both?format=banner&lang=fr", "bothfr.png"},
        {"/v1/ads/both?format=banner&kw=game&lang=de", "bothde.png"},
        {"/v1/ads/both?format=banner&lang=pt", "both.png"},   // none in Portuguese: the one in no language
        {"/v1/ads/both?format=banner", "both.png"},           // an older game sends no language
        {"/v1/ads/plain?format=banner&lang=es", "plain.png"},
        {"/v1/ads/foreign?format=banner&lang=fr", "204"},   // only an Italian ad: nothing for French
        {"/v1/ads/foreign?format=banner", "foreignit.png"},
        {"/v1/ads/both?format=banner&lang=FR", "400"},
        {"/v1/ads/both?format=banner&lang=fr%27", "400"},
    };
    // The pick among equals is random: ask a few times, the answer must never change.
    for (const Case& item : cases)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(picture(item.target), item.picture) << item.target;

    // Languages are given as short lowercase codes, so a full name is refused when adding, just as
    // FR is refused when asking.
    expect_error(admin_call(client, "POST", "/v1/admin/ads",
                            R"({"unit": "u", "format": "banner", "image_url": "https://a/b.png",)"
                            R"( "click_url": "https://a/", "language": "French"})"),
                 400, "bad_request");
    const auto report = body_of(admin_call(client, "GET", "/v1/admin/ads/report"));
    std::vector<std::string> languages;
    for (const auto& ad : report.at("ads").as_array())
        languages.push_back(json::value_to<std::string>(ad.at("language")));
    // Sorting frees the check from the order of the report. An ad without a language is reported
    // with an empty string, hence two of them, from both and plain, and the refused ad is missing.
    std::sort(languages.begin(), languages.end());
    EXPECT_EQ(languages, (std::vector<std::string>{"", "", "de", "fr", "it"}));
}

TEST_P(ContractTest, ConsentSaysWhetherAChoiceIsNeeded) {
    // Fixes what geo=auto resolves to, so the auto request below must give the same answer as
    // geo=other.
    auto& server = start({R"({"consent": {"auto_geography": "other"}})"});
    auto client = server.client();
    // The device is optional, as the next requests show, but when given it has to be well formed:
    // 32 hexadecimal digits pass, also in capitals, and xyz is refused.
    EXPECT_EQ(body_of(call(client, "GET", "/v1/consent?geo=eea&device=0123456789ABCDEF0123456789ABCDEF")),
              (json::value{{"status", "required"}, {"form_available", true}}));
    EXPECT_EQ(body_of(call(client, "GET", "/v1/consent?geo=other")),
              (json::value{{"status", "not_required"}, {"form_available", false}}));
    EXPECT_EQ(body_of(call(client, "GET", "/v1/consent?geo=auto")),
              (json::value{{"status", "not_required"}, {"form_available", false}}));
    expect_error(call(client, "GET", "/v1/consent?geo=mars"), 400, "bad_request");
    expect_error(call(client, "GET", "/v1/consent?geo=eea&device=xyz"), 400, "bad_request");
}

TEST_P(ContractTest, AdminRoutesAreClosedWithoutAKeyAndRefuseAWrongOne) {
    auto& closed = start({.admin_key = false});
    auto client = closed.client();
    // Without a configured key even kAdminKey gets 403, meaning the routes are closed. On the open
    // server a wrong or missing key gets 401 instead.
    expect_error(call(client, "POST", "/v1/admin/boards", {}, kAdminKey), 403, "forbidden");
    expect_error(call(client, "PUT", "/v1/admin/counters/A", R"({"value": 1})", kAdminKey), 403, "forbidden");
    // A key a client presents must not end up in the log, even when it is refused. The same is
    // checked below for a key that was accepted.
    EXPECT_EQ(closed.log().find(kAdminKey), std::string::npos);
    EXPECT_EQ(closed.terminate(), 0);   // one server per SQLite file

    auto& open = start();
    auto other = open.client();
    expect_error(call(other, "POST", "/v1/admin/boards", {}, "test-admin-key-0123456789abcdeX"), 401, "unauthorized");
    expect_error(call(other, "POST", "/v1/admin/boards"), 401, "unauthorized");
    EXPECT_EQ(admin_call(other, "POST", "/v1/admin/boards").status, 200);
    EXPECT_EQ(open.log().find(kAdminKey), std::string::npos);
}

TEST_P(ContractTest, HealthMetricsAndAGracefulStop) {
    auto& server = start();
    auto client = server.client();
    auto health = call(client, "GET", "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    // Leaves exactly one counter read with a 404 for the metrics to show. The expected counts
    // depend on the requests made so far, so another counter read here would break them.
    call(client, "GET", "/v1/counters/A");
    auto metrics = call(client, "GET", "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.body.find("emblem_requests_total{route=\"counter_read\",status=\"404\"} 1"), std::string::npos)
        << metrics.body;
    // Histogram buckets are cumulative and the +Inf one holds all observations, so it equals the
    // number of health requests, 1, however long the request took.
    EXPECT_NE(metrics.body.find("emblem_request_duration_seconds_bucket{route=\"healthz\",le=\"+Inf\"} 1"),
              std::string::npos);
    // The log is searched only after the server has ended, since the line it looks for belongs to
    // the shutdown.
    EXPECT_EQ(server.terminate(), 0);
    EXPECT_NE(server.log().find("stopped"), std::string::npos);
}

TEST_P(ContractTest, TheAdminToolSeedsACatalogueAndSetsTheNotice) {
    auto& server = start();
    // The classic part has 10 levels of 2 logos, 20 in all, and the modes part has levels of 1, 0,
    // 0, 0 and 3 logos, 4 in all. Together they give the 24 paths the tool must report.
    std::string catalogue = R"({"classic": {"levels": [)";
    for (int level = 0; level < 10; ++level) catalogue += std::string(level ? "," : "") + R"({"logos": [{}, {}]})";
    catalogue +=
        R"(]}, "modes": {"levels": [{"logos": [{}]}, {"logos": []}, {"logos": []}, {"logos": []}, {"logos": [{}, {}, {}]}]}})";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the tool reads it.
    std::ofstream(temp_.path() / "catalogue.json") << catalogue;
    auto seeded = run_admin_tool(
        server.url(), "seed-counters --catalogue " + (temp_.path() / "catalogue.json").string(), temp_.path());
    EXPECT_EQ(seeded.status, 0) << seeded.err;
    EXPECT_EQ(seeded.out, "created 24 counters, 0 already there (24 paths)\n");
    auto client = server.client();
    // Levels count from 1 with two digits and logos from 0: the tenth level's second logo is
    // LogoFindNiv10/1, and the fifth mode level's third logo is LogoFindNiv05/2.
    EXPECT_EQ(body_of(call(client, "GET", "/v1/counters/StatsLogos/LogoFindNiv10/1")), (json::value{{"value", 0}}));
    EXPECT_EQ(body_of(call(client, "GET", "/v1/counters/StatsLogosModes/LogoFindNiv05/2")),
              (json::value{{"value", 0}}));
    // The second mode level has no logos, so it gets no counter, yet it still takes a number and
    // the levels after it are not shifted.
    EXPECT_EQ(call(client, "GET", "/v1/counters/StatsLogosModes/LogoFindNiv02/0").status, 404);

    // Only text, colour and image are given. The tool still writes all six keys, with 0 for the
    // button flag and empty strings for the others, as the exact output below requires.
    auto set = run_admin_tool(
        server.url(), "notice set --text 'Hello there' --colour 1 --image https://example.org/n.png", temp_.path());
    EXPECT_EQ(set.status, 0) << set.err;
    auto shown = run_admin_tool(server.url(), "notice show", temp_.path());
    EXPECT_EQ(shown.out,
              "Notif2Text: Hello there\nNotif2IsAfficheButton: 0\nNotif2CouleurText: 1\nNotif2LienButton: \n"
              "Notif2ButtonText: \nNotif2LienImage: https://example.org/n.png\n");
    EXPECT_EQ(run_admin_tool(server.url(), "notice clear", temp_.path()).status, 0);
    // The title data held nothing but the notice, so after clearing it the listing is empty.
    EXPECT_EQ(run_admin_tool(server.url(), "title-data get", temp_.path()).out, "");
    auto board = run_admin_tool(server.url(), "board create", temp_.path());
    EXPECT_TRUE(board.out.starts_with("public: ")) << board.out;
    // The tool prints a dash where the server answers a null max, here because nobody has sent
    // this statistic.
    EXPECT_EQ(run_admin_tool(server.url(), "stat Ouverture", temp_.path()).out, "Ouverture players=0 sum=0 max=-\n");
}

// Every TEST_P above runs once per listed store, and store_test_name supplies the readable suffix.
// A store kind added to this list is held to the whole contract.
INSTANTIATE_TEST_SUITE_P(Stores, ContractTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         store_test_name);

}   // namespace
}   // namespace emblem::server::testing
