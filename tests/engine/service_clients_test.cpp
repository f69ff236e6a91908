// The clients of the game backend and the find counters: what they send, how they read the
// answers, and the error reports the game logs.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/find_counters.h"
#include "engine/game_backend.h"
#include "engine/http_fake.h"

namespace {

using engine::http::FakeAnswer;
using engine::http::Method;
using engine::http::Outcome;
namespace backend = engine::game_backend;
namespace counters = engine::find_counters;

TEST(ServiceClients, OnlyHttpAndHttpsAddressesWithAHostAreWebAddresses) {
    for (const char* good : {"http://example.org", "https://example.org/a?b#c", "HTTPS://Example.org:8080/x",
                             "HTTP://EXAMPLE.ORG/", "http://example.org/a@b?c=@#@"}) {
        EXPECT_TRUE(engine::http::is_web_address(good)) << good;
    }
    for (const char* bad : {"", "http://", "https:///path", "file:///etc/passwd", "javascript:alert(1)", "ftp://x.org",
                            "http://exa mple.org", "http://example.org/\nSet-Cookie", "//example.org", "example.org",
                            // A user part names a host the player does not see.
                            "http://a.example@127.0.0.1/", "https://user:secret@example.org", "http://@example.org",
                            "http://a.example@127.0.0.1?x", "http://a.example\\@127.0.0.1/"}) {
        EXPECT_FALSE(engine::http::is_web_address(bad)) << bad;
    }
}

TEST(ServiceClients, AFailedCallIsReportedAsStatusCodeAndTextOrAsAConnection) {
    struct Case {
        Outcome outcome;
        int status;
        std::string error, body, report;
    };
    const Case cases[] = {
        {Outcome::ProtocolError, 429, "HTTP/1.1 429",
         R"({"error": "rate_limited", "message": "at most 30 statistic updates per 120 s"})",
         "429 rate_limited: at most 30 statistic updates per 120 s"},
        {Outcome::ProtocolError, 401, "HTTP/1.1 401", R"({"error": "unauthorized"})", "401 unauthorized: "},
        {Outcome::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error", "<html>",
         "500 http_error: HTTP/1.1 500 Internal Server Error"},
        {Outcome::ProtocolError, 503, "HTTP/1.1 503", R"({"error": 7})", "503 http_error: HTTP/1.1 503"},
        {Outcome::ConnectionError, 0, "Connection refused", "", "connection: Connection refused"},
        {Outcome::DataProcessingError, 200, "the answer is larger than 1048576 bytes", "",
         "200 bad_reply: the answer is larger than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        engine::http::Transfer transfer({});
        transfer.finish(c.outcome, c.status, c.error, c.body);
        EXPECT_EQ(backend::error_of(transfer).report(), c.report);
    }
}

TEST(ServiceClients, AnswersAreReadWithoutTrustingThem) {
    EXPECT_EQ(backend::parse_login_reply(R"({"player_id": "p", "session_ticket": "s", "newly_created": true})")
                  .value()
                  .session_ticket,
              "s");
    for (const char* bad :
         {"", "[]", "nul", R"({"session_ticket": 5})", R"({"session_ticket": ""})", "{\"session_ticket\": \"s\"",
          // A ticket goes into a header: nothing that could end it, or that no token holds.
          R"({"session_ticket": "T\r\nX-Planted: 1"})", R"({"session_ticket": "T\n"})",
          R"({"session_ticket": "T\u0000"})", R"({"session_ticket": "a b"})", R"({"session_ticket": "=abc"})",
          R"({"session_ticket": "ab=c"})", R"({"session_ticket": "caf\u00e9"})"}) {
        EXPECT_FALSE(backend::parse_login_reply(bad)) << bad;
    }
    EXPECT_TRUE(backend::parse_login_reply(R"({"session_ticket": "Az09-._~+/=="})"));
    EXPECT_FALSE(backend::parse_login_reply(R"({"session_ticket": ")" + std::string(4097, 'a') + "\"}"));
    EXPECT_TRUE(backend::parse_statistics_reply(R"({"updated": 1})"));
    EXPECT_TRUE(backend::parse_statistics_reply(R"({})"));
    EXPECT_FALSE(backend::parse_statistics_reply("OK"));

    auto data = backend::parse_title_data_reply(R"({"data": {"Notif2Text": "Hi", "Other": ""}, "extra": 1})");
    ASSERT_TRUE(data);
    EXPECT_EQ(data.value().data->at("Notif2Text"), "Hi");
    EXPECT_FALSE(backend::parse_title_data_reply(R"({})").value().data);
    EXPECT_FALSE(backend::parse_title_data_reply(R"({"data": null})").value().data);
    EXPECT_EQ(backend::parse_title_data_reply(R"({"data": [1]})").error(),
              "title data answer: \"data\" is not an object");
    EXPECT_EQ(backend::parse_title_data_reply(R"({"data": {"Notif2CouleurText": 2}})").error(),
              "title data answer: the value of \"Notif2CouleurText\" is not a text");

    using Kind = counters::ReadResult::Kind;
    const std::pair<const char*, Kind> reads[] = {{R"({"value": 41})", Kind::Value},
                                                  {R"({"value": -2147483648})", Kind::Value},
                                                  {R"({"value": null})", Kind::Nothing},
                                                  {R"({"value": 2147483648})", Kind::Malformed},
                                                  {R"({"value": "41"})", Kind::Malformed},
                                                  {R"({"value": 1.5})", Kind::Malformed},
                                                  {R"({})", Kind::Malformed},
                                                  {"41", Kind::Malformed},
                                                  {"", Kind::Malformed}};
    for (const auto& [body, kind] : reads) EXPECT_EQ(counters::parse_value_reply(body).kind, kind) << body;
}

struct ClientTest : ::testing::Test {
    struct Caller : engine::SceneObject {};
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    engine::http::FakeBackend* fake = nullptr;
    Caller caller;

    void SetUp() override {
        auto made = std::make_unique<engine::http::FakeBackend>();
        fake = made.get();
        engine.http().set_backend(std::move(made));
        engine.http().set_user_agent("emblem/9");
        engine.runtime().add(caller);
        engine.start();
    }
    void Frame() { engine.run_frame(engine::Engine::kVirtualFrame); }
    static std::string Header(const engine::http::Request& request, const std::string& name) {
        for (const auto& [key, value] : request.headers) {
            if (key == name) return value;
        }
        return "<none>";
    }
};

TEST_F(ClientTest, TheBackendCallsCarryTheAgentAndAfterTheLoginTheTicket) {
    backend::Client client(engine.http(), "http://b", "title");
    std::vector<std::string> seen;
    auto error = [&](const backend::ServiceError& e) { seen.push_back(e.report()); };
    caller.start_task(client.update_player_statistics(
        {{"A", 1}}, [&](const auto&) { seen.push_back("updated"); }, error));
    EXPECT_EQ(seen, std::vector<std::string>{"401 not_logged_in: log in before calling the game backend"});
    EXPECT_TRUE(fake->requests().empty());

    fake->route(Method::Post, "http://b/v1/login", FakeAnswer::reply(200, R"({"session_ticket": "T"})"));
    fake->route(Method::Post, "http://b/v1/statistics", FakeAnswer::reply(200, R"({"updated": 1})"));
    caller.start_task(client.login_with_custom_id(
        "device", true, [&](const auto&) { seen.push_back("in"); }, error));
    Frame();
    caller.start_task(client.update_player_statistics(
        {{"Logo3-0", -7}}, [&](const auto&) { seen.push_back("updated"); }, error));
    Frame();
    EXPECT_EQ(seen.back(), "updated");
    ASSERT_EQ(fake->requests().size(), 2u);
    const auto& login = fake->requests()[0];
    EXPECT_EQ(login.body, R"({"title_id":"title","custom_id":"device","create_account":true})");
    EXPECT_EQ(Header(login, "User-Agent"), "emblem/9");
    EXPECT_EQ(Header(login, "Authorization"), "<none>");
    const auto& update = fake->requests()[1];
    EXPECT_EQ(update.body, R"({"statistics":[{"name":"Logo3-0","value":-7}]})");
    EXPECT_EQ(Header(update, "Authorization"), "Bearer T");
    EXPECT_EQ(Header(update, "Content-Type"), "application/json");
}

// A login answer whose ticket holds CR LF is refused as unusable: the game stays logged out and
// sends no request with the planted header, and no second request rides on one of its own.
TEST_F(ClientTest, ALoginAnswerWhoseTicketCouldSplitAHeaderIsRefused) {
    backend::Client client(engine.http(), "http://b", "title");
    fake->route(Method::Post, "http://b/v1/login",
                FakeAnswer::reply(200, R"({"session_ticket": "T\r\nX-Planted: 1\r\n\r\nGET /v1/title-data"})"));
    fake->route(Method::Post, "http://b/v1/statistics", FakeAnswer::reply(200, R"({"updated": 1})"));
    std::vector<std::string> seen;
    auto error = [&](const backend::ServiceError& e) { seen.push_back(e.report()); };
    caller.start_task(client.login_with_custom_id(
        "device", true, [&](const auto&) { seen.push_back("in"); }, error));
    Frame();
    caller.start_task(client.update_player_statistics(
        {{"A", 1}}, [&](const auto&) { seen.push_back("updated"); }, error));
    Frame();
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "200 bad_reply: login answer: \"session_ticket\" is not a bearer token (A-Z a-z 0-9 - . _ ~ + / =)",
                  "401 not_logged_in: log in before calling the game backend"}));
    EXPECT_FALSE(client.logged_in());
    ASSERT_EQ(fake->requests().size(), 1u);
    for (const auto& request : fake->requests()) EXPECT_EQ(Header(request, "X-Planted"), "<none>");
}

TEST_F(ClientTest, TheCountersAreReachedOnlyAtAWebAddressAndByWellFormedPaths) {
    EXPECT_EQ(counters::check_dependencies(engine.http(), "http://c"), counters::DependencyStatus::Available);
    EXPECT_EQ(counters::check_dependencies(engine.http(), "file:///tmp"),
              counters::DependencyStatus::UnavailableInvalid);
    engine::Engine offline{std::make_unique<engine::MemoryPrefs>()};
    EXPECT_EQ(counters::check_dependencies(offline.http(), "http://c"),
              counters::DependencyStatus::UnavailableDisabled);

    for (const char* good : {"StatsLogos/LogoFindNiv03/7", "a", "a/b/c/d/e/f/g/h", "LogoFindNiv-1/_"}) {
        EXPECT_TRUE(counters::is_valid_path(good)) << good;
    }
    for (const char* bad : {"", "/a", "a/", "a//b", "a/b/c/d/e/f/g/h/i", "a/../b", "a b", "a?x=1", "é"}) {
        EXPECT_FALSE(counters::is_valid_path(bad)) << bad;
    }

    counters::Database database(engine.http(), "http://c");
    const counters::Reference logo = database.root_reference().child("StatsLogos").child("LogoFindNiv03/7");
    EXPECT_EQ(logo.path(), "StatsLogos/LogoFindNiv03/7");
    auto increment = logo.increment_async();
    const counters::ValueRead read = logo.get_value_async();
    EXPECT_EQ(database.root_reference().child("../admin").increment_async(), nullptr);
    EXPECT_EQ(database.root_reference().child("a b").get_value_async().result().kind,
              counters::ReadResult::Kind::Malformed);
    ASSERT_EQ(fake->requests().size(), 2u);
    EXPECT_EQ(fake->requests()[0].url, "http://c/v1/counters/StatsLogos/LogoFindNiv03/7/increment");
    EXPECT_EQ(fake->requests()[0].method, Method::Post);
    EXPECT_EQ(fake->requests()[0].body, "");
    EXPECT_EQ(fake->requests()[1].url, "http://c/v1/counters/StatsLogos/LogoFindNiv03/7");
    EXPECT_FALSE(read.is_completed());
}

}   // namespace
