// The counter values a SQLite server keeps for its GETs: never older than an answered
// increment, also when a read from the file races the writer.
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

TEST(CounterCacheTest, AReadFromBeforeACommitNeverHidesTheCommittedValue) {
    CounterCache cache;
    // A GET read 4 from the file, then the writer committed 5 before the GET could put 4 in.
    auto generation = cache.generation("A/b");
    std::vector<WriteOperation> batch;
    batch.push_back(increment_of("A/b", 5));
    cache.committed(batch);
    cache.fill("A/b", 4, generation);
    EXPECT_EQ(cache.find("A/b"), 5);

    // A seed drops the value (an existing counter keeps its own): a read begun before the drop
    // does not bring the old one back, a read begun after it does.
    generation = cache.generation("A/b");
    batch.clear();
    batch.push_back(SeedOperation{{"A/b"}, 0, {}, {Outcome::Ok, 0}});
    cache.committed(batch);
    EXPECT_EQ(cache.find("A/b"), std::nullopt);
    cache.fill("A/b", 5, generation);
    EXPECT_EQ(cache.find("A/b"), std::nullopt);
    cache.fill("A/b", 7, cache.generation("A/b"));
    EXPECT_EQ(cache.find("A/b"), 7);

    // Failed writes leave the value; a set counter replaces it; the last of a batch stays.
    batch.clear();
    batch.push_back(IncrementOperation{"A/b", {}, {Outcome::Unavailable, 0}});
    batch.push_back(SetCounterOperation{"C/d", 40, {}, Outcome::Ok});
    batch.push_back(increment_of("C/d", 41));
    batch.push_back(increment_of("C/d", 42));
    batch.push_back(SetCounterOperation{"A/b", 9, {}, Outcome::Unavailable});
    cache.committed(batch);
    EXPECT_EQ(cache.find("A/b"), 7);
    EXPECT_EQ(cache.find("C/d"), 42);
}

TEST(CounterCacheTest, AFullCacheStartsAgainWithoutKeepingAStaleRead) {
    CounterCache cache;
    const auto generation = cache.generation("Hot/0");
    std::vector<WriteOperation> batch;
    for (int i = 0; i < 200'000; ++i) batch.push_back(increment_of("Many/c" + std::to_string(i), i));
    cache.committed(batch);
    // Some shards were emptied on the way, so a read begun before cannot know what it missed.
    cache.fill("Hot/0", 1, generation);
    EXPECT_EQ(cache.find("Hot/0"), std::nullopt);
    EXPECT_EQ(cache.find("Many/c199999"), 199'999);
}

// Through the store: readers racing a stream of increments on one counter never get a value
// below one already answered, and a seed of an existing counter leaves its value.
TEST(CounterCacheTest, GetsOnASqliteStoreKeepUpWithEveryAnsweredIncrement) {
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

}   // namespace
}   // namespace emblem::server::testing
