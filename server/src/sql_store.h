#pragma once
// The store over SQL connections: one writer thread that gathers queued writes into one
// transaction per batch (group commit), and a pool of reader threads.
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "logger.h"
#include "sql_store_operations.h"
#include "store.h"

namespace emblem::server {

/// Opens a connection of the store (the writer or one reader); called again after a
/// connection breaks.
using ConnectionFactory = std::function<engine::Result<std::unique_ptr<SqlConnection>>(bool writer)>;
/// Whether the store is still where it was opened: empty while it is, else what happened (a
/// SQLite file deleted or replaced under the server). Asked after every commit.
using PlaceCheck = std::function<std::optional<std::string>()>;

/// Values by key, kept for a store that no one else writes (a SQLite file this server holds
/// locked), so that reads answer without SQL. The writer puts each value in after its commit and
/// before its answer, so no read answers a value older than a write already answered. A value
/// read from SQL goes in only while the key is absent and nothing was dropped since the read
/// began (else the read may be older than what the writer put in meanwhile).
template <typename Value>
class ReadTable {
public:
    std::optional<Value> find(const std::string& key) {
        auto& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        const auto found = shard.values.find(key);
        if (found == shard.values.end()) return std::nullopt;
        return found->second;
    }
    /// Taken before a read from SQL, handed to `fill` with what it read.
    std::uint64_t generation(const std::string& key) {
        auto& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        return shard.generation;
    }
    void fill(const std::string& key, const Value& value, std::uint64_t generation) {
        auto& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        if (shard.generation == generation && !shard.values.contains(key)) put(shard, key, value);
    }
    /// The writer's, after a commit.
    void put(const std::string& key, const Value& value) {
        auto& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        put(shard, key, value);
    }
    void drop(const std::string& key) {
        auto& shard = shard_of(key);
        std::lock_guard lock(shard.mutex);
        if (shard.values.erase(key) > 0) ++shard.generation;
    }
    void clear() {
        for (auto& shard : shards_) {
            std::lock_guard lock(shard.mutex);
            shard.values.clear();
            ++shard.generation;
        }
    }

private:
    static constexpr std::size_t kShards = 16;
    static constexpr std::size_t kShardSize = 8192;   // values past it: the shard starts again empty
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Value> values;
        std::uint64_t generation = 0;   // grows whenever a value is dropped
    };
    Shard& shard_of(const std::string& key) { return shards_[std::hash<std::string>{}(key) % kShards]; }
    static void put(Shard& shard, const std::string& key, const Value& value) {
        if (shard.values.size() >= kShardSize && !shard.values.contains(key)) {
            shard.values.clear();
            ++shard.generation;
        }
        shard.values.insert_or_assign(key, value);
    }

    std::array<Shard, kShards> shards_;
};

/// The counters' values and the boards' entries (empty: never written, on a board that exists)
/// as this server last committed or read them.
struct ReadCache {
    ReadTable<std::int32_t> counters;
    ReadTable<std::optional<BoardEntry>> boards;

    static std::string board_key(const std::string& public_code, const std::string& entry) {
        return public_code + '\0' + entry;
    }
    /// After a commit: the values the batch wrote (or dropped: seeds).
    void committed(std::span<WriteOperation> batch);
    void clear() {
        counters.clear();
        boards.clear();
    }
};

class SqlStore final : public Store {
public:
    /// Opens the writer and the readers and migrates the schema.
    /// `reads_on_event_loops`: reads made on an event loop run there at once, on a connection of
    /// that loop's own (SQLite, whose reads never wait for the writer or the network).
    /// `only_writer`: no one else writes the store, so counter and board reads are answered
    /// from a ReadCache kept by the writer.
    static engine::Result<std::unique_ptr<SqlStore>> try_open(ConnectionFactory factory, bool postgres,
                                                              std::string description, const Settings& settings,
                                                              PlaceCheck place_check = {},
                                                              bool reads_on_event_loops = false,
                                                              bool only_writer = false);
    ~SqlStore() override;

    void login(LoginRequest request, Callback<LoginResult> done) override;
    void update_statistics(StatisticsRequest request, Callback<StatisticsResult> done) override;
    void increment_counter(std::string path, Callback<CounterResult> done) override;
    void set_counter(std::string path, std::int32_t value, Callback<Outcome> done) override;
    void seed_counters(std::vector<std::string> paths, std::int32_t value, Callback<SeedResult> done) override;
    void put_title_data(std::map<std::string, std::string> data, Callback<Outcome> done) override;
    void create_board(std::string public_code, std::string private_hash, std::int64_t now,
                      Callback<Outcome> done) override;
    void write_board(std::string private_hash, std::string entry, std::int64_t total, std::int64_t now,
                     Callback<Outcome> done) override;
    void add_ad(Ad ad, Callback<Outcome> done) override;
    void remove_ad(std::string id, Callback<Outcome> done) override;
    void record_ad_event(std::string id, AdEvent event, Callback<Outcome> done) override;

    void read_counter(std::string path, Callback<CounterResult> done) override;
    void read_title_data(std::optional<std::string> ticket_hash, std::int64_t now,
                         Callback<TitleDataResult> done) override;
    void read_board(std::string public_code, std::string entry, Callback<BoardReadResult> done) override;
    void aggregate_statistic(std::string name, Callback<StatisticAggregate> done) override;
    void pick_ads(std::string unit, std::string format, std::string keyword, Callback<AdPickResult> done) override;
    void report_ads(Callback<AdsReport> done) override;

    void drain_and_stop() override;
    StoreStatistics statistics() const override;
    std::string description() const override { return description_; }

private:
    using Read = std::function<void(SqlConnection*)>;   // null: the store is unavailable

    SqlStore(ConnectionFactory factory, std::string description, const Settings& settings);
    /// A batch of writes and, for each, the event loop its answer goes back to (null: none).
    struct Batch {
        std::vector<WriteOperation> operations;
        std::vector<boost::asio::io_context*> loops;
    };

    /// Counter reads wait apart: a reader takes all of them at once (one round trip on PostgreSQL).
    struct CounterReads {
        std::vector<std::string> paths;
        std::vector<Callback<CounterResult>> done;
        std::vector<boost::asio::io_context*> loops;
    };

    /// Board reads wait apart too, read by one statement for all on PostgreSQL.
    struct BoardReads {
        std::vector<std::string> public_codes, entries;
        std::vector<Callback<BoardReadResult>> done;
        std::vector<boost::asio::io_context*> loops;
    };

    void write(WriteOperation operation);
    void read(Read operation);
    void writer_loop();
    /// The writes queued (at most a batch of them), waiting for one when `wait`; null when none.
    std::shared_ptr<Batch> take_batch(bool wait);
    /// Whether the batch goes out while the last one's results are still on their way.
    bool can_send_ahead(Batch& batch);
    /// Sends the batch and, while its results are on their way, the next batches queued; runs
    /// and answers them all. Returns a batch it took but could not send (to be run next).
    std::shared_ptr<Batch> run_sent_ahead(std::shared_ptr<Batch> first);
    /// After a batch ran: what the readers keep of it, the figures, and its answers (after the
    /// flush, with one).
    void finish(std::shared_ptr<Batch> batch);
    /// Waits until results come or writes are queued; true for writes.
    bool wait_for_results_or_writes();
    /// With a commit flush: flushes every committed batch waiting, then answers them.
    void flusher_loop();
    void reader_loop(std::unique_ptr<SqlConnection> connection);
    void execute(std::span<WriteOperation> batch);
    /// Runs the answers of a committed (or failed) batch: one task per event loop.
    static void hand_back(std::shared_ptr<Batch> batch);
    /// Reads the counters and runs their callbacks: one task per event loop.
    static void read_and_hand_back(SqlConnection* connection, std::shared_ptr<CounterReads> reads);
    static void read_and_hand_back(SqlConnection* connection, std::shared_ptr<BoardReads> reads);
    /// The reader connection of the calling thread's event loop (made on first use), or null.
    SqlConnection* loop_reader(boost::asio::io_context* loop);
    bool try_in_transaction(std::span<WriteOperation> batch, SqlFailure& failure);
    bool writer_connected();
    /// After a commit: false (and said once) when the store is no longer where it was opened.
    bool still_in_place();

    ConnectionFactory factory_;
    std::string description_;
    int batch_window_microseconds_;
    std::size_t max_batch_;
    PlaceCheck place_check_;
    bool lost_ = false;   // the store left its place: every write is refused from then on
    LogFlood write_failures_;

    std::unique_ptr<SqlConnection> writer_;
    // Increments sent while earlier ones are on their way (PostgreSQL): at most this many
    // batches, of at most this many writes each.
    static constexpr std::size_t kSentAheadDepth = 2, kMaxSentAhead = 512;
    bool sends_ahead_ = false;
    std::size_t last_size_ = 0;   // of the last batch taken
    int wake_writer_ = -1;        // an eventfd: writes were queued while the writer waits for results
    std::atomic<bool> writer_polling_{false};
    std::mutex write_mutex_;
    std::condition_variable write_ready_;
    Batch writes_;   // the next batch, gathered while the writer runs the current one
    std::mutex read_mutex_;
    std::condition_variable read_ready_;
    std::deque<Read> reads_;
    CounterReads counter_reads_;
    BoardReads board_reads_;
    bool stopping_ = false;
    std::thread writer_thread_;
    std::function<engine::Status()> commit_flush_;   // empty: commits are durable as they return
    std::mutex flush_mutex_;
    std::condition_variable flush_ready_;
    std::vector<std::shared_ptr<Batch>> committed_;   // waiting for the flush
    bool flusher_stopping_ = false;
    std::thread flusher_thread_;
    std::vector<std::thread> reader_threads_;

    // Reads on the event loops: one connection per loop, used by that loop's thread only.
    static constexpr std::size_t kMaxLoops = 64;
    bool reads_on_event_loops_ = false;
    std::atomic<bool> stopped_{false};
    std::mutex loop_readers_mutex_;   // taken only to add a loop
    std::array<std::atomic<boost::asio::io_context*>, kMaxLoops> reader_loops_{};
    std::array<std::unique_ptr<SqlConnection>, kMaxLoops> loop_connections_;
    std::atomic<std::size_t> loop_count_{0};

    std::unique_ptr<ReadCache> cache_;        // null: every counter and board read goes to SQL
    std::atomic<bool> cache_usable_{false};   // false once the store left its place

    std::atomic<std::uint64_t> batches_{0}, batched_writes_{0}, failed_batches_{0};
    std::atomic<std::uint64_t> queued_writes_{0}, queued_reads_{0};
};

}   // namespace emblem::server
