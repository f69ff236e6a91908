// The device's login and the play-time statistics: what goes out, in which order, and what a
// failed login or a refused update leaves behind.
#include "tests/online/Services.h"

namespace emblem::testing {
namespace {

using engine::http::FakeAnswer;
using engine::http::Method;

class LoginTest : public OnlineTest {
protected:
    PlayfabManager& manager() { return scene().playfabManager; }
    // Keeps the order in which the values reached the fake services, so a caller can check both
    // how many sends there were and that the total grew. The list in services.statistics outlives
    // a Start(), so a test that starts more than once has to clear it first.
    std::vector<std::int64_t> PlayTimeSent() {
        std::vector<std::int64_t> values;
        for (const Statistic& s : services.statistics) {
            if (s.name == "TempsJoue") values.push_back(s.value);
        }
        return values;
    }
};

// Start() leaves just the login request on its way. The next frame delivers its answer and sends
// the three follow-up requests, and the frame after that delivers theirs, which is why the test
// steps one frame at a time.
TEST_F(LoginTest, TheLoginIsFollowedByTheOpenTheTitleDataAndThePlayTimeInThisOrder) {
    Start();
    EXPECT_EQ(RequestsTo(kBackend), std::vector<std::string>{"POST http://backend.test/v1/login "
                                                             "{\"title_id\":\"emblem\",\"custom_id\":\"" +
                                                             std::string(kDevice) + "\",\"create_account\":true}"});
    const engine::http::Request& login = fake->requests().front();
    EXPECT_NE(std::find(login.headers.begin(), login.headers.end(),
                        std::pair<std::string, std::string>{"User-Agent", "emblem/test"}),
              login.headers.end());
    TakeLog();

    Frames(1);
    EXPECT_TRUE(manager().isLogin);
    EXPECT_EQ(RequestsTo(kBackend),
              (std::vector<std::string>{
                  "POST http://backend.test/v1/statistics {\"statistics\":[{\"name\":\"Ouverture\",\"value\":1}]}",
                  "GET http://backend.test/v1/title-data",
                  "POST http://backend.test/v1/statistics {\"statistics\":[{\"name\":\"TempsJoue\",\"value\":0}]}"}));
    const auto log = Log();
    const auto sendTime = std::find(log.begin(), log.end(), "info: SendTime");
    ASSERT_NE(sendTime, log.end());
    // Searching from the SendTime line on, not from the beginning, is what proves the order: the
    // play time is sent before the login's success is logged.
    EXPECT_NE(std::find(sendTime, log.end(), "info: Successful login/account create !"), log.end());

    Frames(1);
    const auto answers = Log();
    // Count compares whole lines. If it matched by prefix, the TIME line below would be counted
    // here too and give 2.
    EXPECT_EQ(Count(answers, "info: Successfull leaderboard"), 1);
    EXPECT_EQ(Count(answers, "info: Successfull leaderboard TIME"), 1);
    EXPECT_EQ(Count(answers, "info: No Notif2Text"), 1);
}

// The ten seconds run from the answer, not from the send, so a slow backend stretches the cycle.
// With a delay of 3 s the login answer comes at 3 and each further send 10 + 3 = 13 s later: 3,
// 16, 29, 42, 55, and the next at 68 falls outside the run.
TEST_F(LoginTest, PlayTimeIsSentAgainTenSecondsAfterEachAnswerWithAGrowingTotal) {
    struct Case {
        double answerDelay;
        std::size_t sends;
    };
    for (const Case c : {Case{0, 7}, Case{3, 5}}) {
        SCOPED_TRACE(c.answerDelay);
        services.statistics.clear();
        services.delay = c.answerDelay;
        Start();
        // The extra half second keeps the send due at 60 s clearly inside the run.
        Seconds(60.5);
        // Answers at once: sends at 0, 10, ... 60; three seconds late: at 3, 16, 29, 42, 55.
        const auto sent = PlayTimeSent();
        EXPECT_EQ(sent.size(), c.sends);
        // Sorted with no equal neighbours means strictly growing, so a total that is sent twice
        // unchanged fails as well.
        EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()) &&
                    std::adjacent_find(sent.begin(), sent.end()) == sent.end());
        // The same 60 for both delays: the saved count follows the running time, not the answers,
        // and nothing carries over from the case before.
        EXPECT_EQ(prefs().get_int("OpenTime"), 60);
    }
}

TEST_F(LoginTest, AFailedLoginSendsNothingAllRunWhilePlayTimeKeepsCounting) {
    struct Case {
        const char* what;
        FakeAnswer answer;
        const char* report;
    };
    // The report's form depends on how far the answer got: no usable connection gives
    // "connection:", an error status gives the code with the body's own error and message, or
    // http_error and the status line if the body is not such JSON. A 200 that cannot be used as a
    // login counts as bad_reply.
    const Case cases[] = {
        {"refused", FakeAnswer::connection_error(), "connection: connection refused"},
        {"server error", FakeAnswer::reply(500, R"({"error": "internal", "message": "store is down"})"),
         "500 internal: store is down"},
        {"proxy page", FakeAnswer::reply(502, "<html>bad gateway</html>"), "502 http_error: HTTP/1.1 502"},
        {"garbage", FakeAnswer::reply(200, "\x01garbage"), "200 bad_reply: login answer: not valid JSON"},
        {"no ticket", FakeAnswer::reply(200, R"({"player_id": "p"})"),
         "200 bad_reply: login answer: \"session_ticket\" is missing or not a text"},
        {"silence", FakeAnswer::never(), "connection: timed out after 10 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.statistics.clear();
        routes = [&](engine::http::FakeBackend& backend) {
            backend.route(Method::Post, std::string(kBackend) + "/v1/login", c.answer);
        };
        Start();
        TakeLog();
        // Must be longer than the 10 s timeout, or the silent backend would not have been reported
        // yet.
        Seconds(20);
        EXPECT_FALSE(scene().playfabManager.isLogin);
        EXPECT_TRUE(services.statistics.empty());
        const auto log = Log();
        const auto failed = std::find(log.begin(), log.end(), "info: Error while logging in/creating account");
        ASSERT_NE(failed, log.end());
        // The report is read from the line straight after the failure line, so that line has to
        // exist before it is dereferenced.
        ASSERT_NE(failed + 1, log.end());
        EXPECT_EQ(*(failed + 1), std::string("info: ") + c.report);
        EXPECT_EQ(prefs().get_int("OpenTime"), 20);
        EXPECT_EQ(Count(log, "info: Add time at timeOpen"), 10);
    }
}

TEST_F(LoginTest, ARefusedPlayTimeUpdateIsLoggedAndTheLoopGoesOn) {
    Start();
    fake->route(
        Method::Post, std::string(kBackend) + "/v1/statistics",
        FakeAnswer::reply(429, R"({"error": "rate_limited", "message": "at most 30 statistic updates per 120 s"})"));
    // Play time goes out at about 0, 10 and 20 s, so 21 s covers three refusals. The open's
    // statistic uses the same address and is refused too, which makes four 429 lines.
    Seconds(21);
    const auto log = Log();
    EXPECT_EQ(Count(log, "info: Error while logging in/creating account on TimeSend"), 3);
    EXPECT_EQ(Count(log, "info: 429 rate_limited: at most 30 statistic updates per 120 s"), 4);   // with the open's
    EXPECT_EQ(Count(log, "info: Error while logging in/creating account"), 1);                    // the open's
    EXPECT_EQ(Count(log, "info: Send TimeOpen"), 2);
}

TEST_F(LoginTest, AStatisticIsSentOnlyOnceLoggedInTruncatedAndSignedByItsKind) {
    Start();
    manager().SendLeaderboard(5, "Early", true);   // the login has not been answered yet
    manager().SendTime();
    Frames(1);
    // Drops what the login itself sent, so the comparison at the end holds just the four calls
    // that follow.
    services.statistics.clear();
    // The fraction is cut off towards zero and a false kind then negates the value: 3.7 becomes 3
    // and is sent as -3. A true kind keeps the sign, so -2.9 goes out as -2, and 1e12 is held at
    // the largest 32-bit value.
    manager().SendLeaderboard(3.7f, "Score", false);
    manager().SendLeaderboard(1, "Ouverture", true);
    manager().SendLeaderboard(-2.9f, "Back", true);
    manager().SendLeaderboard(1e12f, "Huge", true);
    Frames(1);
    EXPECT_EQ(services.statistics,
              (std::vector<Statistic>{{"Score", -3}, {"Ouverture", 1}, {"Back", -2}, {"Huge", 2147483647}}));
}

TEST_F(LoginTest, TheConsolesCallOfAStatisticParsesAFloatANameAndTheKind) {
    // `call PlayfabManager.SendLeaderboard ...` goes through the registry with these words.
    Start();
    Frames(1);
    services.statistics.clear();
    // The first word is the number and the last one the kind; whatever lies between is the name,
    // spaces included, as "Two words" shows. 0.5 with false is cut to 0, so its sign no longer
    // matters.
    for (const char* arguments : {"3.7 Essai false", "1 Ouverture true", "-2.9 Two words true", "0.5 Half false"}) {
        const engine::Status called = engine().registry().call("PlayfabManager.SendLeaderboard", arguments);
        EXPECT_TRUE(called.ok()) << arguments << ": " << called.error();
    }
    // Without a valid last word the call is refused as a whole, and the list below confirms that
    // nothing was sent for it.
    EXPECT_FALSE(engine().registry().call("PlayfabManager.SendLeaderboard", "3.7 Essai").ok()) << "no kind";
    Frames(1);
    EXPECT_EQ(services.statistics,
              (std::vector<Statistic>{{"Essai", -3}, {"Ouverture", 1}, {"Two words", -2}, {"Half", 0}}));
}

}   // namespace
}   // namespace emblem::testing
