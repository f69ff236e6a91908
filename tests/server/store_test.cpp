// The store's own care: a store file deleted under the server, a write-ahead log that stays
// bounded under every kind of write, and failures said once instead of once per request.
#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "logger.h"
#include "settings.h"
#include "store.h"
#include "store_fixture.h"

namespace emblem::server::testing {
namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(LogFloodTest, ATroubleIsSaidOnceThenOnceAMinuteWithItsCountAndOnceWhenOver) {
    using namespace std::chrono_literals;
    // Each step: seconds since the start, whether the trouble happened (else it cleared), and the
    // line expected then ("" for none).
    struct Step {
        int at;
        bool trouble;
        const char* line;
    };
    const Step steps[] = {
        {0, true, "disk full"},
        {1, true, ""},
        {59, true, ""},
        {60, true, "disk full (3 times in the last 60 s)"},
        {61, true, ""},
        {70, false, "writes work again (after 5 failures)"},
        {71, false, ""},   // said already
        // Back within the minute: counted, said with the next line a minute after the last one.
        {72, true, ""},
        {73, false, ""},
        {74, true, ""},
        {131, true, "disk full (3 times in the last 61 s)"},
        {132, false, "writes work again (after 3 failures)"},
        // Long after: said at once again.
        {400, true, "disk full"},
    };
    std::chrono::steady_clock::time_point now{};
    std::vector<std::string> lines;
    LogFlood flood(
        60s, [&] { return now; }, [&](LogLevel, std::string_view text) { lines.emplace_back(text); });
    for (const auto& step : steps) {
        now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(step.at);
        const auto before = lines.size();
        if (step.trouble) flood.happened(LogLevel::Error, "disk full");
        else flood.cleared("writes work again");
        if (*step.line) {
            ASSERT_EQ(lines.size(), before + 1) << "at " << step.at << " s";
            EXPECT_EQ(lines.back(), step.line) << "at " << step.at << " s";
        } else {
            EXPECT_EQ(lines.size(), before) << "at " << step.at << " s: " << lines.back();
        }
    }
}

// Deleted with its -wal and -shm while the server runs: the writes went on into the unlinked
// file with 200 answers, and the next start made an empty store.
TEST(DeletedStoreTest, WritesAreRefusedAndTheNextStartDoesNotMakeAnEmptyStore) {
    TempFolder temp;
    const auto file = temp.path() / "store.sqlite";
    const std::string address = "sqlite:" + file.string();
    auto server = std::make_unique<ServerProcess>(address, temp.path());
    ASSERT_TRUE(server->started()) << server->log();
    auto client = server->client();
    ASSERT_EQ(admin_call(client, "POST", "/v1/admin/counters/seed", R"({"paths": ["A/b"], "value": 7})").status, 200);
    ASSERT_EQ(call(client, "POST", "/v1/counters/A/b/increment").status, 200);
    const auto marker = store_marker_path(file);
    EXPECT_TRUE(std::filesystem::exists(marker));

    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    for (int i = 0; i < 20; ++i) {
        const auto answer = call(client, "POST", "/v1/counters/A/b/increment");
        EXPECT_EQ(answer.status, 503) << "write " << i << " after the deletion: " << answer.body;
    }
    EXPECT_EQ(call(client, "PUT", "/v1/admin/counters/A/b", R"({"value": 1})", kAdminKey).status, 503);
    const auto log = server->log();
    EXPECT_EQ(occurrences(log, "was deleted while the server had it open"), 1u) << log;
    EXPECT_LE(occurrences(log, "answered 503"), 1u) << log;
    server->kill_hard();

    ServerProcess again(address, temp.path());
    EXPECT_FALSE(again.started());
    EXPECT_NE(again.log().find("the store is missing, but " + marker.string()), std::string::npos) << again.log();
    EXPECT_FALSE(std::filesystem::exists(file)) << "a refused start made a store file";

    // The operator's word that an empty store is what they want: the marker deleted.
    std::filesystem::remove(marker);
    ServerProcess fresh(address, temp.path());
    ASSERT_TRUE(fresh.started()) << fresh.log();
    auto fresh_client = fresh.client();
    EXPECT_EQ(call(fresh_client, "GET", "/v1/counters/A/b").status, 404);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// Statistic updates write three tables and their indexes: with them the log reached 83 MB in
// 15 s, although increments kept it within bounds.
TEST(SqliteStoreTest, TheWriteAheadLogStaysBoundedUnderStatisticUpdates) {
    TempFolder temp;
    Settings settings;
    settings.store = "sqlite:" + (temp.path() / "store.sqlite").string();
    settings.sqlite_synchronous_full = false;
    auto opened = open_store(settings.store, settings);
    ASSERT_TRUE(opened.ok()) << opened.error();
    std::unique_ptr<Store> store = opened.release();
    constexpr int kPlayers = 64;
    for (int p = 0; p < kPlayers; ++p) {
        std::promise<LoginResult> logged;
        LoginRequest login{
            "emblem",     "device" + std::to_string(p), true, "P" + std::to_string(p), "ticket" + std::to_string(p), 0,
            INT64_MAX / 2};
        store->login(login, [&](LoginResult result) { logged.set_value(result); });
        ASSERT_EQ(logged.get_future().get().outcome, Outcome::Ok);
    }

    const auto log = temp.path() / "store.sqlite-wal";
    std::atomic<std::uintmax_t> largest{0};
    std::atomic<int> done{0};
    std::atomic<std::int64_t> clock_ms{1'000'000};
    std::vector<std::thread> writers;
    constexpr int kThreads = 16, kUpdates = 6000;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kUpdates; ++i) {
                StatisticsRequest request;
                request.ticket_hash = "ticket" + std::to_string((t * kUpdates + i) % kPlayers);
                for (int s = 0; s < 4; ++s)
                    request.statistics.push_back({"Stat" + std::to_string((i + s) % 40), i, Aggregation::Sum});
                request.now_ms = ++clock_ms;
                request.window_limit = 1 << 30;
                std::promise<StatisticsResult> answered;
                store->update_statistics(request, [&](StatisticsResult result) { answered.set_value(result); });
                if (answered.get_future().get().outcome == Outcome::Ok) ++done;
                std::error_code error;
                const auto size = std::filesystem::file_size(log, error);
                if (!error && size > largest) largest = size;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    store->drain_and_stop();
    EXPECT_EQ(done, kThreads * kUpdates);
    EXPECT_LT(largest.load(), 24u << 20) << "the write-ahead log grew to " << (largest >> 20) << " MiB";
}

}   // namespace
}   // namespace emblem::server::testing
