// Statistic updates on both stores, at the store itself with times of the test's choosing: the
// per-player window slides, a refused update says when the next one is allowed, two servers on
// one database share each player's window exactly, and a store made by an older server keeps
// its players' values and windows.
#include <atomic>
#include <future>
#include <thread>

#include "postgres_connection.h"
#include "settings.h"
#include "sql_store_operations.h"
#include "sqlite_connection.h"
#include "store.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {

constexpr int kLimit = 3, kWindowSeconds = 10;

std::unique_ptr<Store> open(const std::string& address) {
    Settings settings;
    settings.store = address;
    settings.sqlite_synchronous_full = false;
    auto opened = open_store(address, settings);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened.ok() ? opened.release() : nullptr;
}

void login(Store& store, const std::string& device) {
    std::promise<LoginResult> logged;
    store.login({"emblem", device, true, "P-" + device, "ticket-" + device, 0, INT64_MAX / 2},
                [&](LoginResult result) { logged.set_value(result); });
    ASSERT_EQ(logged.get_future().get().outcome, Outcome::Ok);
}

StatisticsRequest request(const std::string& device, std::int64_t now_ms, std::int32_t value, int limit = kLimit) {
    StatisticsRequest update;
    update.ticket_hash = "ticket-" + device;
    update.statistics.push_back({"Total", value, Aggregation::Sum});
    update.now_ms = now_ms;
    update.window_limit = limit;
    update.window_seconds = kWindowSeconds;
    return update;
}

// Sends the updates all at once (so that the writer takes several in one batch) and waits for
// every answer.
std::vector<StatisticsResult> send(Store& store, std::vector<StatisticsRequest> updates) {
    std::vector<std::promise<StatisticsResult>> answers(updates.size());
    for (std::size_t i = 0; i < updates.size(); ++i)
        store.update_statistics(std::move(updates[i]),
                                [&answers, i](StatisticsResult result) { answers[i].set_value(result); });
    std::vector<StatisticsResult> results;
    for (auto& answer : answers) results.push_back(answer.get_future().get());
    return results;
}

StatisticsResult send(Store& store, StatisticsRequest update) {
    std::vector<StatisticsRequest> one;
    one.push_back(std::move(update));
    return send(store, std::move(one))[0];
}

StatisticAggregate aggregate(Store& store, const std::string& name) {
    std::promise<StatisticAggregate> read;
    store.aggregate_statistic(name, [&](StatisticAggregate result) { read.set_value(result); });
    return read.get_future().get();
}

class StatisticsTest : public StoreTest {};

TEST_P(StatisticsTest, TheWindowSlidesAndARefusalSaysWhenTheNextUpdateIsAllowed) {
    auto store = open(store_->address());
    ASSERT_TRUE(store);
    login(*store, "a");
    login(*store, "b");
    // Each step: the time in ms, and the answer expected (0 for allowed, else the Retry-After).
    struct Step {
        std::int64_t at;
        int retry_after;
    };
    const Step steps[] = {
        {1'000, 0},  {2'000, 0},   {3'500, 0},   // three in the window
        {4'000, 7},                              // the oldest (1,000) leaves it at 11,000
        {10'999, 1},                             // not yet: 1 ms left, said as a whole second
        {11'000, 0},                             // 1,000 is out: (1,000, 11,000] holds 2,000, 3,500 and now this one
        {11'500, 1},                             // 2,000 leaves at 12,000
        {12'000, 0},                             //
        {12'001, 2},                             // 3,500 leaves at 13,500
        {40'000, 0}, {40'001, 0},                // long after: the window is empty again
        {40'002, 0}, {40'003, 10},
    };
    int allowed = 0;
    for (const auto& step : steps) {
        const auto result = send(*store, request("a", step.at, 1));
        if (step.retry_after == 0) {
            EXPECT_EQ(result.outcome, Outcome::Ok) << "at " << step.at;
            EXPECT_EQ(result.updated, 1) << "at " << step.at;
            ++allowed;
        } else {
            EXPECT_EQ(result.outcome, Outcome::RateLimited) << "at " << step.at;
            EXPECT_EQ(result.retry_after_seconds, step.retry_after) << "at " << step.at;
        }
    }
    // Another player's window is its own; only allowed updates count in the values.
    EXPECT_EQ(send(*store, request("b", 4'000, 5)).outcome, Outcome::Ok);
    const auto total = aggregate(*store, "Total");
    EXPECT_EQ(total.players, 2);
    EXPECT_EQ(total.sum, allowed + 5);
    // An unknown ticket counts against no one.
    StatisticsRequest stranger = request("a", 40'004, 1);
    stranger.ticket_hash = "ticket-nobody";
    EXPECT_EQ(send(*store, stranger).outcome, Outcome::Unauthorized);
}

TEST_P(StatisticsTest, UpdatesSentTogetherCountInTheirOrder) {
    auto store = open(store_->address());
    ASSERT_TRUE(store);
    login(*store, "a");
    login(*store, "b");
    for (int round = 0; round < 3; ++round) {
        // Sent at once, most of them share a batch: the first three of each player pass, in order.
        const std::int64_t at = 100'000 + round * 20'000;
        std::vector<StatisticsRequest> updates;
        for (int i = 0; i < 6; ++i) {
            updates.push_back(request("a", at + i, 10 * round + i));
            updates.push_back(request("b", at + i, 1));
        }
        const auto results = send(*store, updates);
        for (int i = 0; i < 6; ++i) {
            for (int player = 0; player < 2; ++player) {
                const auto& result = results[2 * i + player];
                if (i < kLimit) {
                    EXPECT_EQ(result.outcome, Outcome::Ok) << "round " << round << ", update " << i;
                } else {
                    EXPECT_EQ(result.outcome, Outcome::RateLimited) << "round " << round << ", update " << i;
                    EXPECT_EQ(result.retry_after_seconds, kWindowSeconds) << "round " << round << ", update " << i;
                }
            }
        }
    }
    // Sums of what passed: a's 0+1+2, 10+11+12, 20+21+22; b's 3 a round.
    EXPECT_EQ(aggregate(*store, "Total").sum, 3 + 33 + 63 + 9);
}

// Values of one statistic sent together end as if sent one after the other: the last, the
// largest, and a sum whose every step stops at the end of the range.
TEST_P(StatisticsTest, ValuesSentTogetherEndAsIfSentOneAfterTheOther) {
    auto store = open(store_->address());
    ASSERT_TRUE(store);
    login(*store, "a");
    auto with = [](std::int64_t at, std::int32_t value, std::int32_t edge) {
        StatisticsRequest update = request("a", at, value, 100);
        update.statistics.push_back({"Best", value, Aggregation::Max});
        update.statistics.push_back({"Latest", value, Aggregation::Last});
        update.statistics.push_back({"Edge", edge, Aggregation::Sum});
        return update;
    };
    ASSERT_EQ(send(*store, with(1'000, 1, 2147483647)).outcome, Outcome::Ok);
    std::vector<StatisticsRequest> updates;
    for (auto [value, edge] : {std::pair{5, 5}, {9, -5}, {3, -1}, {4, 2}}) updates.push_back(with(2'000, value, edge));
    for (const auto& result : send(*store, updates)) EXPECT_EQ(result.outcome, Outcome::Ok);
    EXPECT_EQ(aggregate(*store, "Best").max, 9);
    EXPECT_EQ(aggregate(*store, "Latest").sum, 4);
    EXPECT_EQ(aggregate(*store, "Edge").sum, 2147483647 - 5 - 1 + 2);   // the +5 stopped at the end
    EXPECT_EQ(aggregate(*store, "Total").sum, 1 + 5 + 9 + 3 + 4);
}

// Many players, each past its window many times over, with long gaps: the rows of players who
// stopped long ago are swept, and a player who comes back finds its window as it should be.
TEST_P(StatisticsTest, PlayersWhoComeBackAfterLongFindAnExactWindow) {
    auto store = open(store_->address());
    ASSERT_TRUE(store);
    constexpr int kPlayers = 20;
    for (int p = 0; p < kPlayers; ++p) login(*store, "p" + std::to_string(p));
    std::int64_t now = 1'000'000;
    for (int round = 0; round < 6; ++round) {
        // Round r: players p with p % (r + 1) == 0 send five updates 1 ms apart; three pass.
        std::vector<StatisticsRequest> updates;
        std::vector<int> of;
        for (int p = 0; p < kPlayers; p += round + 1)
            for (int i = 0; i < 5; ++i) {
                updates.push_back(request("p" + std::to_string(p), now + i, 1));
                of.push_back(i);
            }
        const auto results = send(*store, updates);
        for (std::size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i].outcome, of[i] < kLimit ? Outcome::Ok : Outcome::RateLimited)
                << "round " << round << ", update " << i;
        // Within the window: every one of them is refused now, and says when the first passes.
        for (int p = 0; p < kPlayers; p += round + 1) {
            const auto again = send(*store, request("p" + std::to_string(p), now + 4'000, 1));
            EXPECT_EQ(again.outcome, Outcome::RateLimited) << "round " << round << ", player " << p;
            EXPECT_EQ(again.retry_after_seconds, 6) << "round " << round << ", player " << p;
        }
        now += (round + 1) * 25'000;   // past two windows and more
    }
}

class TwoServersStatisticsTest : public StatisticsTest {};

TEST_P(TwoServersStatisticsTest, TwoServersOnOneDatabaseShareEachPlayersWindowExactly) {
    auto first = open(store_->address());
    auto second = open(store_->address());
    ASSERT_TRUE(first && second);
    constexpr int kPlayers = 4, kWindowLimit = 40, kThreads = 8, kEach = 60;
    for (int p = 0; p < kPlayers; ++p) login(*first, "p" + std::to_string(p));
    for (int window = 0; window < 2; ++window) {
        // Both servers at once, every thread over every player: each player's window takes
        // exactly its limit, whichever server the updates reach.
        std::atomic<int> allowed[kPlayers] = {};
        std::atomic<int> other{0};
        const std::int64_t start = 1'000'000 + window * 2 * kWindowSeconds * 1000;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                Store& store = t % 2 ? *second : *first;
                for (int i = 0; i < kEach; ++i) {
                    const int p = (t + i) % kPlayers;
                    const auto result = send(store, request("p" + std::to_string(p), start + i, 1, kWindowLimit));
                    if (result.outcome == Outcome::Ok) ++allowed[p];
                    else if (result.outcome != Outcome::RateLimited) ++other;
                }
            });
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(other, 0);
        for (int p = 0; p < kPlayers; ++p)
            EXPECT_EQ(allowed[p], kWindowLimit) << "window " << window << ", player " << p;
    }
    EXPECT_EQ(aggregate(*first, "Total").sum, 2 * kPlayers * kWindowLimit);
}

// A store written by a server before each player kept its number of updates: its values stay,
// and the updates it holds still count in their windows.
TEST_P(StatisticsTest, AStoreOfTheOlderSchemaKeepsItsValuesAndWindows) {
    {
        std::unique_ptr<SqlConnection> connection;
        if (GetParam() == StoreKind::Sqlite) {
            auto opened = SqliteConnection::try_open(store_->address().substr(7), SqliteRole::Writer, false);
            ASSERT_TRUE(opened) << opened.error();
            connection = opened.release();
        } else {
            auto opened = PostgresConnection::try_open(store_->address());
            ASSERT_TRUE(opened) << opened.error();
            connection = opened.release();
        }
        for (int step = 0; step < 4; ++step) ASSERT_TRUE(connection->execute(schema_step(step))) << step;
        ASSERT_TRUE(connection->execute(
            "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (4);"
            "INSERT INTO players (id, title_id, custom_id, created_at) VALUES"
            " ('P-a', 'emblem', 'a', 0), ('P-b', 'emblem', 'b', 0), ('P-c', 'emblem', 'c', 0);"
            "INSERT INTO tickets (hash, player_id, expires_at) VALUES ('ticket-a', 'P-a', 4000000000),"
            " ('ticket-b', 'P-b', 4000000000), ('ticket-c', 'P-c', 4000000000);"
            "INSERT INTO player_statistics (player_id, name, value, updated_at) VALUES ('P-a', 'Total', 40, 1),"
            " ('P-b', 'Total', 2, 1), ('P-c', 'Best', 7, 1);"
            // a: its limit reached in the window; b: one in it, two long out of it.
            "INSERT INTO statistic_updates (player_id, at_ms) VALUES ('P-a', 95000), ('P-a', 96000),"
            " ('P-a', 97000), ('P-b', 1000), ('P-b', 2000), ('P-b', 99000);"));
    }
    auto store = open(store_->address());
    ASSERT_TRUE(store);
    const auto total = aggregate(*store, "Total");
    EXPECT_EQ(total.players, 2);
    EXPECT_EQ(total.sum, 42);
    EXPECT_EQ(aggregate(*store, "Best").max, 7);

    const auto refused = send(*store, request("a", 100'000, 1));
    EXPECT_EQ(refused.outcome, Outcome::RateLimited);
    EXPECT_EQ(refused.retry_after_seconds, 5);   // 95,000 leaves the window at 105,000
    EXPECT_EQ(send(*store, request("a", 105'000, 1)).outcome, Outcome::Ok);
    EXPECT_EQ(send(*store, request("b", 100'000, 1)).outcome, Outcome::Ok);
    EXPECT_EQ(send(*store, request("b", 100'001, 1)).outcome, Outcome::Ok);
    EXPECT_EQ(send(*store, request("b", 100'002, 1)).outcome, Outcome::RateLimited);
    EXPECT_EQ(aggregate(*store, "Total").sum, 42 + 3);
}

INSTANTIATE_TEST_SUITE_P(Stores, StatisticsTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         store_test_name);
INSTANTIATE_TEST_SUITE_P(Postgres, TwoServersStatisticsTest, ::testing::Values(StoreKind::Postgres), store_test_name);

}   // namespace
}   // namespace emblem::server::testing
