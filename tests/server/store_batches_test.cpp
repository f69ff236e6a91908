// Increments from many clients at once, as the store's writer batches them (on PostgreSQL the
// next batches go out while the last one's results are on their way): absent counters and
// counters at their end settled among them, and a writer connection cut under load.
#include <atomic>
#include <climits>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "server_process.h"
#include "settings.h"
#include "store.h"

namespace emblem::server::testing {
namespace {

CounterResult increment(Store& store, const std::string& path) {
    return wait_for<CounterResult>([&](auto done) { store.increment_counter(path, done); });
}

class StoreBatchesTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        place_.emplace(GetParam(), folder_.path());
        if (!place_->available()) GTEST_SKIP() << "PostgreSQL cases need EMBLEM_TEST_POSTGRES_URL";
        auto opened = open_store(place_->address(), Settings{});
        ASSERT_TRUE(opened) << opened.error();
        store_ = opened.release();
    }
    void TearDown() override {
        if (store_) store_->drain_and_stop();
        store_.reset();
        place_.reset();
    }

    TempFolder folder_;
    std::optional<TestStore> place_;
    std::unique_ptr<Store> store_;
};

TEST_P(StoreBatchesTest, ManyClientsGetUniqueValuesAndTheEndsOfCountersAreKept) {
    const std::string hot = "T/hot", full = "T/full", absent = "T/absent";
    ASSERT_EQ(wait_for<SeedResult>([&](auto done) { store_->seed_counters({hot, full}, 0, done); }).created, 2);
    ASSERT_EQ(wait_for<Outcome>([&](auto done) { store_->set_counter(full, INT32_MAX - 50, done); }), Outcome::Ok);

    constexpr int kThreads = 16, kRounds = 200;
    std::mutex mutex;
    std::vector<std::int64_t> hot_values, full_values;
    std::atomic<int> overflows{0}, not_found{0}, other{0}, full_calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int pick = (t + round) % 6;   // mostly the hot counter, as in play
                const std::string& path = pick < 4 ? hot : pick == 4 ? full : absent;
                if (pick == 4) ++full_calls;
                const auto result = increment(*store_, path);
                std::lock_guard lock(mutex);
                if (result.outcome == Outcome::Ok) (pick < 4 ? hot_values : full_values).push_back(result.value);
                else if (result.outcome == Outcome::Overflow && pick == 4) ++overflows;
                else if (result.outcome == Outcome::NotFound && pick == 5) ++not_found;
                else ++other;
            }
        });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(other.load(), 0);
    const std::set<std::int64_t> hot_unique(hot_values.begin(), hot_values.end());
    EXPECT_EQ(hot_unique.size(), hot_values.size()) << "two increments got one value";
    EXPECT_EQ(*hot_unique.begin(), 1);
    EXPECT_EQ(*hot_unique.rbegin(), static_cast<std::int64_t>(hot_values.size()));
    const std::set<std::int64_t> full_unique(full_values.begin(), full_values.end());
    EXPECT_EQ(full_unique.size(), 50u);
    EXPECT_EQ(full_values.size(), 50u);
    EXPECT_EQ(*full_unique.rbegin(), INT32_MAX);
    EXPECT_EQ(overflows.load() + 50, full_calls.load());
    EXPECT_GT(not_found.load(), 0);
    const auto stored = wait_for<CounterResult>([&](auto done) { store_->read_counter(hot, done); });
    EXPECT_EQ(stored.value, static_cast<std::int32_t>(hot_values.size()));
}

// The database ends the writer's connection a few times under load: the answers in flight say
// 503 (or were committed and are kept), no value is given twice, and the writes go on.
TEST_P(StoreBatchesTest, AWriterConnectionCutUnderLoadLosesNoAnsweredValue) {
    if (GetParam() != StoreKind::Postgres) GTEST_SKIP() << "a SQLite file has no connection to cut";
    const std::string hot = "T/hot";
    ASSERT_EQ(wait_for<SeedResult>([&](auto done) { store_->seed_counters({hot}, 0, done); }).created, 1);
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::vector<std::int64_t> values;
    std::atomic<int> unavailable{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&] {
            while (running) {
                const auto result = increment(*store_, hot);
                if (result.outcome == Outcome::Unavailable) ++unavailable;
                else if (result.outcome != Outcome::Ok) ++other;
                else {
                    std::lock_guard lock(mutex);
                    values.push_back(result.value);
                }
            }
        });
    PGconn* admin = PQconnectdb(place_->address().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
    for (int cut = 0; cut < 5; ++cut) {
        // Wait for answers since the last cut (a generous limit), then end every other connection.
        std::size_t before = 0;
        {
            std::lock_guard lock(mutex);
            before = values.size();
        }
        for (int waited = 0; waited < 2000; ++waited) {
            {
                std::lock_guard lock(mutex);
                if (values.size() > before + 200) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PQclear(PQexec(admin,
                       "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                       " WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    }
    PQfinish(admin);
    running = false;
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(other.load(), 0);
    const std::set<std::int64_t> unique(values.begin(), values.end());
    EXPECT_EQ(unique.size(), values.size()) << "two increments got one value";
    CounterResult after;
    for (int attempt = 0; attempt < 100 && after.outcome != Outcome::Ok; ++attempt) after = increment(*store_, hot);
    ASSERT_EQ(after.outcome, Outcome::Ok) << "the writes did not come back";
    // A batch cut after its commit answered 503 but is kept: the counter may be past the count.
    EXPECT_GE(after.value, static_cast<std::int32_t>(values.size()) + 1);
    EXPECT_GT(after.value, *unique.rbegin());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreBatchesTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return store_kind_name(info.param); });

}   // namespace
}   // namespace emblem::server::testing
