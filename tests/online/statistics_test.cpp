// The per-logo statistic of a classic find: the block's mask, its pending record, and which
// answer may clear that record.
#include "engine/prefs.h"
#include "tests/online/Services.h"

namespace emblem::testing {
namespace {

using engine::http::FakeAnswer;
using engine::http::Method;

class StatisticsTest : public OnlineTest {
protected:
    PlayfabManager& manager() { return scene().playfabManager; }
    // Writes the saved entry of a find, such as isLogoniv7lock15, without playing it, so no
    // statistic is sent. Other values than 1 serve to test what counts as found.
    void Found(int level, int index, int value = 1) {
        prefs().set_int("isLogoniv" + std::to_string(level) + "lock" + std::to_string(index), value);
    }
    std::string StatisticsUrl() const { return std::string(kBackend) + "/v1/statistics"; }
};

// The mask is a decimal number with one digit per logo, the block's first logo leftmost. Index 15
// is place 5 of the second block, so it adds 10^(9-5) = 10000. The record's key is the level
// followed by the block, "71" for level 7 and block 1, and the full 1111111111 still fits 32 bits.
TEST_F(StatisticsTest, AFindSendsTheMaskOfItsBlockOfTen) {
    struct Case {
        const char* what;
        int level, index;
        std::vector<std::pair<int, int>> found;   // (index, saved value) of the level
        std::int32_t mask;
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"first of level 2", 2, 0, {{0, 1}}, 1000000000, "Logo2-0", "20"},
        {"block full",
         1,
         9,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
         1111111111,
         "Logo1-0",
         "10"},
        {"sixth of the second block", 7, 15, {{15, 1}}, 10000, "Logo7-1", "71"},
        {"0, 2 and 9", 3, 2, {{0, 1}, {2, 1}, {9, 1}, {12, 1}}, 1010000001, "Logo3-0", "30"},
        {"only 1 counts", 10, 11, {{10, 1}, {11, 1}, {12, 2}, {13, -1}}, 1100000000, "Logo10-1", "101"},
        {"index past 19", 4, 25, {{10, 1}, {25, 1}, {3, 1}}, 1000000000, "Logo4-1", "41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.statistics.clear();
        // The statistics sent at login get no answer and are not recorded by the services. The
        // usual routes are put back before the find, so only the find's own statistic can appear
        // or clear a record.
        routes = [&](engine::http::FakeBackend& backend) {
            backend.route(Method::Post, StatisticsUrl(), FakeAnswer::never());
        };
        Start();
        Frames(1);
        fake->clear_routes();
        services.Install(*fake);
        for (const auto& [index, value] : c.found) Found(c.level, index, value);
        TakeLog();

        manager().RefreshStat(c.index, c.level);
        // The record is saved before any answer can arrive, so a find is kept even if the send
        // fails.
        EXPECT_EQ(prefs().get_int(c.key), c.mask);
        EXPECT_EQ(manager().scoreRetardTempo, c.mask);
        EXPECT_EQ(manager().nameRetard, c.key);
        const auto log = Log();
        EXPECT_EQ(log.back(), "info: Score = " + std::to_string(c.mask));
        // Indices above 19 also fall into the second block: for 25 the line reads "10 20 0". The
        // find at 25 itself lies outside that range and adds no digit.
        const int first = c.index > 9 ? 10 : 0;
        EXPECT_EQ(log.front(), "info: " + std::to_string(first) + " " + std::to_string(first + 10) + " 0");

        Frames(1);
        EXPECT_EQ(services.statistics, (std::vector<Statistic>{{c.name, c.mask}}));
        EXPECT_EQ(prefs().get_int(c.key), 0) << "a success clears the record it sent";
        EXPECT_EQ(manager().nameRetard, "");
        EXPECT_EQ(Count(Log(), "info: Successfull leaderboard STATS"), 1);
    }
}

// Both finds share the record "50". The first sends 1000000000, the second overwrites the record
// with 1100000000. When the first success arrives after 2 s, the record no longer holds what it
// sent and has to stay, since the second send was refused.
TEST_F(StatisticsTest, AnAnswerClearsOnlyTheRecordItSentAndAFailureKeepsIt) {
    Start();
    Frames(1);
    services.statistics.clear();
    // The first find's answer is slow and good, the second's quick and refused.
    fake->route(Method::Post, StatisticsUrl(), FakeAnswer::reply(200, R"({"updated": 1})").after(2));
    Found(5, 0);
    manager().RefreshStat(0, 5);
    // Changing the route now affects the second send only; the first keeps the slow answer it was
    // given.
    fake->route(Method::Post, StatisticsUrl(),
                FakeAnswer::reply(503, R"({"error": "unavailable", "message": "later"})"));
    Found(5, 1);
    manager().RefreshStat(1, 5);
    EXPECT_EQ(prefs().get_int("50"), 1100000000);
    TakeLog();

    Seconds(3);
    EXPECT_EQ(prefs().get_int("50"), 1100000000) << "the first answer must not clear the second find's record";
    const auto log = Log();
    EXPECT_EQ(Count(log, "info: Error while send STATS"), 1);
    EXPECT_EQ(Count(log, "info: 503 unavailable: later"), 1);
    EXPECT_EQ(Count(log, "info: Successfull leaderboard STATS"), 1);
}

TEST_F(StatisticsTest, AFindMadeOfflineWaitsAndGoesOutAfterTheNextLogin) {
    const auto store = temp_.path() / "prefs.sqlite";
    // First run: the backend cannot be reached.
    routes = [&](engine::http::FakeBackend& backend) {
        // The prefix covers the login as well, so this run never logs in and both finds stay as
        // records.
        backend.route_prefix(Method::Post, kBackend, FakeAnswer::connection_error());
    };
    StartOn(store);
    Seconds(1);
    Unlock(Mode::Classic, 2);
    // Find counts levels from 0, the records from 1: level 0 with index 3 is kept under "10" as
    // 10^6, level 1 with index 12 under "21" as 10^7.
    Find(Mode::Classic, 0, 3);
    inGame().QuitGame();
    Find(Mode::Classic, 1, 12);
    Seconds(1);
    EXPECT_EQ(prefs().get_int("10"), 1000000);
    EXPECT_EQ(prefs().get_int("21"), 10000000);

    // Second run: the login works; the records are resent and cleared at once, before any
    // answer, whatever it is.
    routes = [&](engine::http::FakeBackend& backend) {
        backend.route(Method::Post, StatisticsUrl(),
                      FakeAnswer::reply(500, R"({"error": "internal", "message": "x"})").after(0.5));
    };
    services.statistics.clear();
    StartOn(store);
    // Shorter than the 0.5 s delay of the statistics answers, so records that are empty by now
    // were cleared on sending.
    Seconds(0.4);
    EXPECT_TRUE(manager().isLogin);
    EXPECT_EQ(prefs().get_int("10"), 0);
    EXPECT_EQ(prefs().get_int("21"), 0);
    Seconds(1);
    EXPECT_EQ(prefs().get_int("10"), 0) << "a failed resend is not retried";

    // The next find in the block sends its whole state again.
    routes = nullptr;
    services.statistics.clear();
    StartOn(store);
    Seconds(1);
    Find(Mode::Classic, 0, 4);
    Seconds(1);
    ASSERT_FALSE(services.statistics.empty());
    // The saved finds survive their cleared record, so the new mask has the old index 3 and the
    // new index 4: 1000000 + 100000.
    EXPECT_EQ(services.statistics.back(), (Statistic{"Logo1-0", 1100000}));
    EXPECT_EQ(prefs().get_int("10"), 0);
}

TEST_F(StatisticsTest, WaitingRecordsGoOutAfterTheNextLoginInLevelOrder) {
    const auto store = temp_.path() / "prefs.sqlite";
    {
        // The store is a local of this inner scope, so it is gone before StartOn opens the same
        // file. Only records are written, no finds, so what goes out must come from the records
        // themselves.
        auto saved = engine::try_open_sqlite_prefs(store);
        ASSERT_TRUE(saved.ok());
        saved.value()->set_int("10", 1000000);
        saved.value()->set_int("21", 10000000);
        ASSERT_TRUE(saved.value()->commit().ok());
    }
    StartOn(store);
    Seconds(1);
    // The open, the play time and the two records. It has to be an assertion that stops the test,
    // as the lines below index the list.
    ASSERT_EQ(services.statistics.size(), 4u);
    EXPECT_EQ(services.statistics[0], (Statistic{"Ouverture", 1}));
    EXPECT_EQ(services.statistics[1].name, "TempsJoue");
    EXPECT_EQ(services.statistics[2], (Statistic{"Logo1-0", 1000000}));
    EXPECT_EQ(services.statistics[3], (Statistic{"Logo2-1", 10000000}));
    EXPECT_EQ(prefs().get_int("10"), 0);
    EXPECT_EQ(prefs().get_int("21"), 0);
}

TEST_F(StatisticsTest, ASpecialModeFindSendsNoStatistic) {
    Start();
    Frames(1);
    services.statistics.clear();
    Find(Mode::Modes, 0, 3);
    // Long enough for a statistic to go out, but well short of the ten seconds after which play
    // time would be sent again and fill the list.
    Seconds(1);
    EXPECT_TRUE(services.statistics.empty());
}

}   // namespace
}   // namespace emblem::testing
