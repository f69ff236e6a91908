// Counters stay exact under concurrent increments, across two servers on one PostgreSQL, and
// across a kill -9: every acknowledged increment is kept, and no two requests get one value.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "settings.h"
#include "store.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {
namespace json = boost::json;

const char* const kNoAddressLimits =
    R"({"address_limits": {"increments": {"per_second": 0}, "logins": {"per_second": 0}}})";

// Increments from `threads` clients, spread over the servers and counters, until `rounds` each
// or `stop` is set. Records the value of every 200 and counts the other answers.
struct Hammer {
    std::mutex mutex;
    std::map<std::string, std::vector<std::int64_t>> acknowledged;
    std::atomic<int> refused{0};
    std::atomic<int> server_errors{0};

    void run(const std::vector<std::string>& urls, const std::vector<std::string>& paths, int threads, int rounds,
             const std::atomic<bool>* stop = nullptr) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                auto client = HttpClient::try_make(urls[t % urls.size()]).release();
                for (int i = 0; i < rounds && !(stop && stop->load()); ++i) {
                    // Half the calls go to the first (hot) counter.
                    const std::string& path = i % 2 == 0 ? paths[0] : paths[(t + i) % paths.size()];
                    auto answer =
                        client.request("POST", "/v1/counters/" + path + "/increment", {}, {}, std::chrono::seconds(5));
                    if (!answer) {
                        ++refused;
                        if (stop && stop->load()) break;
                        continue;
                    }
                    if (answer.value().status != 200) {
                        ++server_errors;
                        continue;
                    }
                    const auto value = body_of(answer.value()).at("value").to_number<std::int64_t>();
                    std::lock_guard lock(mutex);
                    acknowledged[path].push_back(value);
                }
            });
        for (auto& worker : workers) worker.join();
    }

    // Every value once, and the counter at least as far as the largest one.
    void expect_distinct_and_kept(HttpClient& client, bool exact) {
        for (auto& [path, values] : acknowledged) {
            std::set<std::int64_t> unique(values.begin(), values.end());
            EXPECT_EQ(unique.size(), values.size()) << path << ": two requests got one value";
            auto stored = body_of(call(client, "GET", "/v1/counters/" + path)).at("value").to_number<std::int64_t>();
            EXPECT_GE(stored, static_cast<std::int64_t>(values.size())) << path;
            EXPECT_GE(stored, *unique.rbegin()) << path;
            if (exact) {
                EXPECT_EQ(stored, static_cast<std::int64_t>(values.size())) << path;
            }
        }
    }
};

class ConcurrencyTest : public StoreTest {
protected:
    std::vector<std::string> seed(HttpClient& client, int count) {
        std::vector<std::string> paths;
        json::array list;
        for (int i = 0; i < count; ++i) {
            paths.push_back("StatsLogos/LogoFindNiv01/" + std::to_string(i));
            list.emplace_back(paths.back());
        }
        EXPECT_EQ(admin_call(client, "POST", "/v1/admin/counters/seed", json::serialize(json::object{{"paths", list}}))
                      .status,
                  200);
        return paths;
    }
};

TEST_P(ConcurrencyTest, ConcurrentIncrementsGiveEveryRequestItsOwnValue) {
    auto& server = start({kNoAddressLimits});
    auto client = server.client();
    const auto paths = seed(client, 5);
    Hammer hammer;
    hammer.run({server.url()}, paths, 16, 150);
    EXPECT_EQ(hammer.refused + hammer.server_errors, 0);
    hammer.expect_distinct_and_kept(client, true);
}

// At many kill points, every acknowledged value is kept: right after each restart every counter
// holds at least the largest value acknowledged so far, no value is ever given twice (a lost
// increment would hand its value out again after the restart), and in the end each counter
// exceeds its acknowledged count by no more than the requests in flight at the kills. An answer
// sent before its commit fails this within a few kills.
TEST_P(ConcurrencyTest, KillsUnderLoadLoseNoAcknowledgedIncrement) {
    constexpr int kKills = 32, kThreads = 12;
    std::vector<std::string> paths;
    Hammer hammer;
    std::mt19937 random(20261226);
    for (int kill = 0; kill <= kKills; ++kill) {
        ServerProcess server(store_->address(), temp_.path(), ServerOptions{kNoAddressLimits});
        ASSERT_TRUE(server.started()) << server.log();
        auto client = server.client();
        if (kill == 0) paths = seed(client, 3);
        for (const auto& [path, values] : hammer.acknowledged) {
            const auto stored =
                body_of(call(client, "GET", "/v1/counters/" + path)).at("value").to_number<std::int64_t>();
            ASSERT_GE(stored, *std::max_element(values.begin(), values.end()))
                << path << " after kill " << kill << ": an acknowledged increment is gone";
        }
        if (kill == kKills) {
            for (const auto& [path, values] : hammer.acknowledged) {
                std::set<std::int64_t> unique(values.begin(), values.end());
                EXPECT_EQ(unique.size(), values.size()) << path << ": a value was given twice";
                const auto stored =
                    body_of(call(client, "GET", "/v1/counters/" + path)).at("value").to_number<std::int64_t>();
                EXPECT_LE(stored, static_cast<std::int64_t>(values.size()) + kKills * kThreads) << path;
            }
            break;
        }
        std::atomic<bool> stop{false};
        const auto delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 150)(random));
        std::thread killer([&] {
            std::this_thread::sleep_for(delay);
            stop = true;
            server.kill_hard();
        });
        hammer.run({server.url()}, paths, kThreads, 1000000, &stop);
        killer.join();
    }
    std::size_t acknowledged = 0;
    for (auto& [path, values] : hammer.acknowledged) acknowledged += values.size();
    EXPECT_GT(acknowledged, 200u);
}

TEST_P(ConcurrencyTest, ASigtermUnderLoadAnswersWhatItTookAndStopsCleanly) {
    auto& server = start({kNoAddressLimits});
    auto client = server.client();
    const auto paths = seed(client, 2);
    Hammer hammer;
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(server.terminate(), 0);
        stop = true;
    });
    hammer.run({server.url()}, paths, 8, 1000000, &stop);
    stopper.join();
    EXPECT_EQ(hammer.server_errors, 0);
    ServerProcess again(store_->address(), temp_.path(), ServerOptions{kNoAddressLimits});
    ASSERT_TRUE(again.started());
    auto fresh = again.client();
    // Every increment answered before the stop was committed; nothing was half done.
    hammer.expect_distinct_and_kept(fresh, true);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConcurrencyTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         store_test_name);

class TwoServersTest : public ConcurrencyTest {};

TEST_P(TwoServersTest, TwoServersOnOneDatabaseKeepEveryCounterExact) {
    auto& first = start({kNoAddressLimits});
    auto& second = start({kNoAddressLimits});
    auto client = first.client();
    const auto paths = seed(client, 4);
    Hammer hammer;
    hammer.run({first.url(), second.url()}, paths, 16, 150);
    EXPECT_EQ(hammer.refused + hammer.server_errors, 0);
    hammer.expect_distinct_and_kept(client, true);
    // A login on one server is known to the other.
    auto login =
        call(client, "POST", "/v1/login", R"({"title_id": "emblem", "custom_id": "d1", "create_account": true})");
    const auto ticket = json::value_to<std::string>(body_of(login).at("session_ticket"));
    auto other = second.client();
    EXPECT_EQ(
        call(other, "POST", "/v1/statistics", R"({"statistics": [{"name": "Ouverture", "value": 1}]})", ticket).status,
        200);
}

INSTANTIATE_TEST_SUITE_P(Postgres, TwoServersTest, ::testing::Values(StoreKind::Postgres), store_test_name);

// Writes that never pause leave a passive checkpoint no moment to start the log over: without
// a bound the write-ahead log grew by some 60 MiB a second under load, and a restart after a
// crash had to read all of it back.
TEST(SqliteStoreTest, TheWriteAheadLogStaysBoundedUnderWritesThatNeverPause) {
    TempFolder temp;
    Settings settings;
    settings.store = "sqlite:" + (temp.path() / "store.sqlite").string();
    settings.sqlite_synchronous_full = false;
    auto opened = open_store(settings.store, settings);
    ASSERT_TRUE(opened.ok()) << opened.error();
    std::unique_ptr<Store> store = opened.release();
    std::promise<SeedResult> seeded;
    store->seed_counters({"A/B"}, 0, [&](SeedResult result) { seeded.set_value(result); });
    ASSERT_EQ(seeded.get_future().get().outcome, Outcome::Ok);

    const auto log = temp.path() / "store.sqlite-wal";
    std::atomic<std::uintmax_t> largest{0};
    std::atomic<int> done{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::promise<CounterResult> answered;
                store->increment_counter("A/B", [&](CounterResult result) { answered.set_value(result); });
                if (answered.get_future().get().outcome == Outcome::Ok) ++done;
                std::error_code error;
                const auto size = std::filesystem::file_size(log, error);
                if (!error && size > largest) largest = size;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    store->drain_and_stop();
    EXPECT_EQ(done, 160000);
    EXPECT_LT(largest.load(), 48u << 20) << "the write-ahead log grew to " << (largest >> 20) << " MiB";
}

TEST(SqliteStoreTest, ASecondServerCannotOpenTheSameFile) {
    TempFolder temp;
    TestStore store(StoreKind::Sqlite, temp.path());
    ServerProcess first(store.address(), temp.path());
    ASSERT_TRUE(first.started());
    ServerProcess second(store.address(), temp.path());
    EXPECT_FALSE(second.started());
    EXPECT_NE(second.log().find("another emblem-server is using this store"), std::string::npos) << second.log();
}

}   // namespace
}   // namespace emblem::server::testing
