// The store's reads of counters and boards: the counter values a SQLite server keeps for its
// GETs (never older than an answered increment, also when a read from the file races the
// writer), and the reads that wait together and are taken by one statement on PostgreSQL.
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "server_process.h"
#include "settings.h"
#include "sql_store.h"

namespace emblem::server::testing {
namespace {

IncrementOperation increment_of(std::string path, std::int32_t value) {
    return {std::move(path), {}, {Outcome::Ok, value}};
}

TEST(ReadCacheTest, AReadFromBeforeACommitNeverHidesTheCommittedValue) {
    ReadCache cache;
    // A GET read 4 from the file, then the writer committed 5 before the GET could put 4 in.
    auto generation = cache.counters.generation("A/b");
    std::vector<WriteOperation> batch;
    batch.push_back(increment_of("A/b", 5));
    cache.committed(batch);
    cache.counters.fill("A/b", 4, generation);
    EXPECT_EQ(cache.counters.find("A/b"), 5);

    // A seed drops the value (an existing counter keeps its own): a read begun before the drop
    // does not bring the old one back, a read begun after it does.
    generation = cache.counters.generation("A/b");
    batch.clear();
    batch.push_back(SeedOperation{{"A/b"}, 0, {}, {Outcome::Ok, 0}});
    cache.committed(batch);
    EXPECT_EQ(cache.counters.find("A/b"), std::nullopt);
    cache.counters.fill("A/b", 5, generation);
    EXPECT_EQ(cache.counters.find("A/b"), std::nullopt);
    cache.counters.fill("A/b", 7, cache.counters.generation("A/b"));
    EXPECT_EQ(cache.counters.find("A/b"), 7);

    // Failed writes leave the value; a set counter replaces it; the last of a batch stays.
    batch.clear();
    batch.push_back(IncrementOperation{"A/b", {}, {Outcome::Unavailable, 0}});
    batch.push_back(SetCounterOperation{"C/d", 40, {}, Outcome::Ok});
    batch.push_back(increment_of("C/d", 41));
    batch.push_back(increment_of("C/d", 42));
    batch.push_back(SetCounterOperation{"A/b", 9, {}, Outcome::Unavailable});
    cache.committed(batch);
    EXPECT_EQ(cache.counters.find("A/b"), 7);
    EXPECT_EQ(cache.counters.find("C/d"), 42);
}

TEST(ReadCacheTest, AFullCacheStartsAgainWithoutKeepingAStaleRead) {
    ReadCache cache;
    const auto generation = cache.counters.generation("Hot/0");
    std::vector<WriteOperation> batch;
    for (int i = 0; i < 200'000; ++i) batch.push_back(increment_of("Many/c" + std::to_string(i), i));
    cache.committed(batch);
    // Some shards were emptied on the way, so a read begun before cannot know what it missed.
    cache.counters.fill("Hot/0", 1, generation);
    EXPECT_EQ(cache.counters.find("Hot/0"), std::nullopt);
    EXPECT_EQ(cache.counters.find("Many/c199999"), 199'999);
}

// Through the store: readers racing a stream of increments on one counter never get a value
// below one already answered, and a seed of an existing counter leaves its value.
TEST(ReadCacheTest, GetsOnASqliteStoreKeepUpWithEveryAnsweredIncrement) {
    TempFolder folder;
    Settings settings;
    auto opened = open_store("sqlite:" + (folder.path() / "store.sqlite").string(), settings);
    ASSERT_TRUE(opened) << opened.error();
    auto store = opened.release();
    auto seeded = std::make_shared<std::promise<SeedResult>>();
    store->seed_counters({"Hot/c"}, 10, [seeded](SeedResult result) { seeded->set_value(result); });
    ASSERT_EQ(seeded->get_future().get().created, 1);
    auto read = [&store] {
        auto promise = std::make_shared<std::promise<CounterResult>>();
        auto future = promise->get_future();
        store->read_counter("Hot/c", [promise](CounterResult result) { promise->set_value(result); });
        return future.get();
    };
    EXPECT_EQ(read().value, 10);

    std::atomic<std::int32_t> answered{10};
    std::atomic<bool> writing{true};
    std::atomic<int> stale{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (writing) {
                const auto before = answered.load();
                const auto result = read();
                if (result.outcome != Outcome::Ok || result.value < before) ++stale;
                ++reads;
            }
        });
    constexpr int kIncrements = 3000;
    std::mutex mutex;
    std::condition_variable done;
    int left = kIncrements;
    for (int i = 0; i < kIncrements; ++i)
        store->increment_counter("Hot/c", [&](CounterResult result) {
            std::int32_t seen = answered.load();
            while (result.value > seen && !answered.compare_exchange_weak(seen, result.value)) {}
            std::lock_guard lock(mutex);
            if (--left == 0) done.notify_all();
        });
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return left == 0; });
    }
    writing = false;
    for (auto& thread : readers) thread.join();
    EXPECT_EQ(stale.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(answered.load(), 10 + kIncrements);

    seeded = std::make_shared<std::promise<SeedResult>>();
    store->seed_counters({"Hot/c"}, 0, [seeded](SeedResult result) { seeded->set_value(result); });
    EXPECT_EQ(seeded->get_future().get().created, 0);
    EXPECT_EQ(read().value, 10 + kIncrements);
    store->drain_and_stop();
}

// Board reads on SQLite answer from what the writer committed: never older than an answered write.
TEST(ReadCacheTest, BoardReadsOnASqliteStoreKeepUpWithEveryAnsweredWrite) {
    TempFolder folder;
    auto opened = open_store("sqlite:" + (folder.path() / "store.sqlite").string(), Settings{});
    ASSERT_TRUE(opened) << opened.error();
    auto store = opened.release();
    const std::string board = "00112233445566778899aabb";
    ASSERT_EQ(wait_for<Outcome>([&](auto done) { store->create_board(board, "private", 1, done); }), Outcome::Ok);
    auto read = [&store, &board](const std::string& entry) {
        return wait_for<BoardReadResult>([&](auto done) { store->read_board(board, entry, done); });
    };
    // Read before it is written: the board has no such entry (and that is kept too).
    auto before = read("E");
    ASSERT_EQ(before.outcome, Outcome::Ok);
    EXPECT_FALSE(before.entry);
    EXPECT_EQ(
        wait_for<BoardReadResult>([&](auto done) { store->read_board("ffffffffffffffffffffffff", "E", done); }).outcome,
        Outcome::NotFound);

    std::atomic<std::int64_t> answered{0};
    std::atomic<bool> writing{true};
    std::atomic<int> stale{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (writing) {
                const auto total = answered.load();
                const auto result = read("E");
                if (result.outcome != Outcome::Ok || (total > 0 && (!result.entry || result.entry->total < total)))
                    ++stale;
            }
        });
    for (std::int64_t total = 1; total <= 1500; ++total) {
        ASSERT_EQ(wait_for<Outcome>([&](auto done) { store->write_board("private", "E", total, 100 + total, done); }),
                  Outcome::Ok);
        answered = total;
    }
    writing = false;
    for (auto& thread : readers) thread.join();
    EXPECT_EQ(stale.load(), 0);
    const auto last = read("E");
    ASSERT_TRUE(last.entry);
    EXPECT_EQ(last.entry->total, 1500);
    EXPECT_EQ(last.entry->updated, 1600);
    store->drain_and_stop();
}

class StoreReadsTest : public ::testing::TestWithParam<StoreKind> {};

// Many reads at once from many threads, so that they wait together and go out in batches:
// each gets its own answer, also for keys that need quoting in an array, absent counters and
// boards, and entries never written.
TEST_P(StoreReadsTest, ReadsTakenTogetherEachGetTheirOwnAnswer) {
    TempFolder folder;
    TestStore place(GetParam(), folder.path());
    if (!place.available()) GTEST_SKIP() << "PostgreSQL cases need EMBLEM_TEST_POSTGRES_URL";
    Settings settings;
    auto opened = open_store(place.address(), settings);
    ASSERT_TRUE(opened) << opened.error();
    auto store = opened.release();
    const std::vector<std::string> paths = {"A/b", "A/\"q\"", "A/back\\slash", "A/{x,y}", "A/NULL"};
    ASSERT_EQ(wait_for<SeedResult>([&](auto done) { store->seed_counters(paths, 0, done); }).created, 5);
    for (std::size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(wait_for<Outcome>(
                      [&](auto done) { store->set_counter(paths[i], static_cast<std::int32_t>(i * 10), done); }),
                  Outcome::Ok);
    const std::string board = "0123456789abcdef01234567";
    ASSERT_EQ(wait_for<Outcome>([&](auto done) { store->create_board(board, "private", 1, done); }), Outcome::Ok);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(wait_for<Outcome>(
                      [&](auto done) { store->write_board("private", "E\"" + std::to_string(i), 100 + i, 7, done); }),
                  Outcome::Ok);

    constexpr int kThreads = 8, kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int pick = (t + round) % 7;
                std::promise<bool> right;
                auto answered = right.get_future();
                if (pick < 5) {
                    store->read_counter(paths[pick], [&right, pick](CounterResult result) {
                        right.set_value(result.outcome == Outcome::Ok && result.value == pick * 10);
                    });
                } else if (pick == 5) {
                    store->read_counter("A/none", [&right](CounterResult result) {
                        right.set_value(result.outcome == Outcome::NotFound);
                    });
                } else {
                    const int entry = round % 6;   // 4 and 5: never written
                    const bool other = round % 5 == 0;
                    store->read_board(other ? "ffffffffffffffffffffffff" : board, "E\"" + std::to_string(entry),
                                      [&right, entry, other](BoardReadResult result) {
                                          if (other) return right.set_value(result.outcome == Outcome::NotFound);
                                          if (result.outcome != Outcome::Ok) return right.set_value(false);
                                          if (entry >= 4) return right.set_value(!result.entry);
                                          right.set_value(result.entry && result.entry->total == 100 + entry &&
                                                          result.entry->updated == 7);
                                      });
                }
                if (!answered.get()) ++wrong;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << kThreads * kRounds;
    store->drain_and_stop();
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreReadsTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return store_kind_name(info.param); });

}   // namespace
}   // namespace emblem::server::testing
