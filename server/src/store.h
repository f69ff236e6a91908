#pragma once
// Everything the services keep, behind one interface with two implementations: a SQLite file
// (one server) and PostgreSQL (any number of servers on one database).
//
// Every call is asynchronous: its callback runs exactly once, on the event loop of the calling
// thread when it has one (`current_event_loop`: the HTTP server's I/O threads), else on one of
// the store's own threads. A write's callback runs only after its transaction has committed, so
// an answer built in the callback is never lost by a crash. A read made on an event loop may be
// answered before the call returns (SQLite reads the file on the calling thread).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "settings.h"

namespace boost::asio {
class io_context;
}

namespace emblem::server {

/// The event loop the calling thread runs, set by the HTTP server on each of its I/O threads
/// (null elsewhere). The store hands the answers of one batch to each loop in one task.
inline thread_local boost::asio::io_context* current_event_loop = nullptr;

/// How an operation ended. `Unavailable`: the store failed (the database is down, the disk is
/// full); the caller answers 503 and nothing was written.
enum class Outcome { Ok, NotFound, Unauthorized, RateLimited, Overflow, Unavailable };

struct LoginRequest {
    std::string title_id;
    std::string custom_id;
    bool create_account = false;
    std::string new_player_id;   // used when the player is created
    std::string ticket_hash;
    std::int64_t now = 0;
    std::int64_t expires_at = 0;
};
struct LoginResult {
    Outcome outcome = Outcome::Unavailable;
    std::string player_id;
    bool newly_created = false;
};

struct StatisticValue {
    std::string name;
    std::int32_t value = 0;
    Aggregation aggregation = Aggregation::Last;
};
struct StatisticsRequest {
    std::string ticket_hash;
    std::vector<StatisticValue> statistics;
    std::int64_t now_ms = 0;
    int window_limit = 30;
    int window_seconds = 120;
};
struct StatisticsResult {
    Outcome outcome = Outcome::Unavailable;
    int updated = 0;
    int retry_after_seconds = 0;
};

struct TitleDataResult {
    Outcome outcome = Outcome::Unavailable;
    std::map<std::string, std::string> data;
};

struct CounterResult {
    Outcome outcome = Outcome::Unavailable;
    std::int32_t value = 0;
};

struct SeedResult {
    Outcome outcome = Outcome::Unavailable;
    int created = 0;
};

struct BoardEntry {
    std::int64_t total = 0;
    std::int64_t updated = 0;
};
struct BoardReadResult {
    Outcome outcome = Outcome::Unavailable;   // NotFound: no board has this public code
    std::optional<BoardEntry> entry;          // empty: never written
};

struct StatisticAggregate {
    Outcome outcome = Outcome::Unavailable;
    std::int64_t players = 0;
    std::int64_t sum = 0;
    std::optional<std::int64_t> max;
};

struct Ad {
    std::string id;
    std::string unit;
    std::string format;
    std::string image_url;
    std::string click_url;
    int seconds = 0;
    std::string keyword;    // empty: shown for every keyword
    std::string language;   // fr, en, es, de, it, pt; empty: shown where no ad of the player's language is
    bool active = true;     // false once removed (its figures stay in the report)
    std::int64_t impressions = 0, clicks = 0, rewards = 0;
};
enum class AdEvent { Impression, Click, Reward };
struct AdPickResult {
    Outcome outcome = Outcome::Unavailable;
    std::vector<Ad> candidates;   // every active ad of the unit and format for the keyword, in any language
};
struct AdsReport {
    Outcome outcome = Outcome::Unavailable;
    std::vector<Ad> ads;
};

struct StoreStatistics {
    std::uint64_t batches = 0;
    std::uint64_t batched_writes = 0;
    std::uint64_t failed_batches = 0;
    std::uint64_t queued_writes = 0;
    std::uint64_t queued_reads = 0;
};

template <typename T>
using Callback = std::function<void(T)>;

class Store {
public:
    virtual ~Store() = default;

    // Writes, gathered into one transaction per batch by one writer.
    virtual void login(LoginRequest request, Callback<LoginResult> done) = 0;
    virtual void update_statistics(StatisticsRequest request, Callback<StatisticsResult> done) = 0;
    virtual void increment_counter(std::string path, Callback<CounterResult> done) = 0;
    virtual void set_counter(std::string path, std::int32_t value, Callback<Outcome> done) = 0;
    virtual void seed_counters(std::vector<std::string> paths, std::int32_t value, Callback<SeedResult> done) = 0;
    virtual void put_title_data(std::map<std::string, std::string> data, Callback<Outcome> done) = 0;
    virtual void create_board(std::string public_code, std::string private_hash, std::int64_t now,
                              Callback<Outcome> done) = 0;
    virtual void write_board(std::string private_hash, std::string entry, std::int64_t total, std::int64_t now,
                             Callback<Outcome> done) = 0;
    virtual void add_ad(Ad ad, Callback<Outcome> done) = 0;
    virtual void remove_ad(std::string id, Callback<Outcome> done) = 0;
    virtual void record_ad_event(std::string id, AdEvent event, Callback<Outcome> done) = 0;

    // Reads, served by a pool of reader connections.
    virtual void read_counter(std::string path, Callback<CounterResult> done) = 0;
    virtual void read_title_data(std::optional<std::string> ticket_hash, std::int64_t now,
                                 Callback<TitleDataResult> done) = 0;
    virtual void read_board(std::string public_code, std::string entry, Callback<BoardReadResult> done) = 0;
    virtual void aggregate_statistic(std::string name, Callback<StatisticAggregate> done) = 0;
    virtual void pick_ads(std::string unit, std::string format, std::string keyword, Callback<AdPickResult> done) = 0;
    virtual void report_ads(Callback<AdsReport> done) = 0;

    /// Finishes every queued operation, then stops the store's threads.
    virtual void drain_and_stop() = 0;
    virtual StoreStatistics statistics() const = 0;
    /// "sqlite:PATH" or the PostgreSQL address without its password.
    virtual std::string description() const = 0;
};

/// Opens the store that `store_address` names, creates or migrates its schema in place, and starts its
/// threads. A failure's message is one line for the operator.
engine::Result<std::unique_ptr<Store>> open_store(const std::string& store_address, const Settings& settings);
/// The file beside a SQLite store that says one was made there (PATH with the extension
/// ".created"): while it exists, a missing store is an error at start, not a new empty store.
std::filesystem::path store_marker_path(const std::filesystem::path& file);

}   // namespace emblem::server
