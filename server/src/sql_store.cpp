/*
 * Runs a key store's reads and writes against a SQL database. Writes queue up for one writer
 * thread, which commits them in batches, or sends small batches of increments ahead without
 * waiting for results. A finished batch updates the cache, passes through the flusher thread if
 * commits need a separate flush, and is answered on the event loops its operations came from.
 * Reads go to the cache, to a connection owned by the calling event loop, or to a pool of reader
 * threads. Stopping drains the queues in the order writer, flusher, readers; calls made after that
 * get a failure or an empty result. The end of the code picks SQLite or PostgreSQL and guards a
 * SQLite file against a second server and against silent loss.
 */
#include "sql_store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>

#include "logger.h"
#include "postgres_connection.h"
#include "sqlite_connection.h"

namespace emblem::server {

// Called by `finish` on the writer thread, so batches reach the cache in commit order. Operations
// that did not end in Ok change nothing here, apart from seeding, which drops its paths whatever
// its result.
void ReadCache::committed(std::span<WriteOperation> batch) {
    for (auto& operation : batch) {
        if (const auto* increment = std::get_if<IncrementOperation>(&operation)) {
            // A batch's values of one counter grow in its order: the last one stays.
            if (increment->result.outcome == Outcome::Ok) counters.put(increment->path, increment->result.value);
        } else if (const auto* set = std::get_if<SetCounterOperation>(&operation)) {
            // The stored value is the one asked for, so it can be cached without reading it back.
            if (set->result == Outcome::Ok) counters.put(set->path, set->value);
        } else if (const auto* seed = std::get_if<SeedOperation>(&operation)) {
            // Seeding leaves a counter that exists as it is: dropped, read again when asked.
            for (const auto& path : seed->paths) counters.drop(path);
        } else if (const auto* write = std::get_if<WriteBoardOperation>(&operation)) {
            // The writes of one entry keep their order in a batch: the last one stays.
            if (write->result == Outcome::Ok && !write->public_code.empty())
                boards.put(board_key(write->public_code, write->entry), BoardEntry{write->total, write->now});
        }
    }
}

// Opens nothing and starts no thread: a store is usable only once `try_open` has given it a
// writer, readers and threads.
SqlStore::SqlStore(ConnectionFactory factory, std::string description, const Settings& settings)
    : factory_(std::move(factory)),
      description_(std::move(description)),
      batch_window_microseconds_(settings.batch_window_microseconds),
      max_batch_(static_cast<std::size_t>(settings.max_batch)) {}

// The threads start last, when nothing can fail any more. An error return before that destroys a
// store without threads, which `drain_and_stop` copes with because it joins only what is joinable.
engine::Result<std::unique_ptr<SqlStore>> SqlStore::try_open(ConnectionFactory factory, bool postgres,
                                                             std::string description, const Settings& settings,
                                                             PlaceCheck place_check, bool reads_on_event_loops,
                                                             bool only_writer) {
    std::unique_ptr<SqlStore> store(new SqlStore(std::move(factory), std::move(description), settings));
    store->place_check_ = std::move(place_check);
    store->reads_on_event_loops_ = reads_on_event_loops;
    // The cache is kept right by this store's own commits alone. With a second process writing to
    // the same database it would go on serving old values, so the caller must be sure there is
    // none.
    if (only_writer) {
        store->cache_ = std::make_unique<ReadCache>();
        store->cache_usable_ = true;
    }
    // The writer comes before the readers: it brings the schema up to date, so a reader connection
    // never opens on tables that are not there yet.
    auto writer = store->factory_(true);
    if (!writer) return engine::Error{writer.error()};
    store->writer_ = writer.release();
    if (auto status = migrate_schema(*store->writer_, postgres); !status)
        return engine::Error{store->description_ + ": " + status.error()};
    std::vector<std::unique_ptr<SqlConnection>> readers;
    // Opened here, not in the reader threads, so that a database that refuses connections stops
    // the start with an error.
    for (int i = 0; i < settings.store_readers; ++i) {
        auto reader = store->factory_(false);
        if (!reader) return engine::Error{reader.error()};
        readers.push_back(reader.release());
    }
    store->commit_flush_ = store->writer_->commit_flush();
    // Sending ahead answers a batch without going through `execute`, where the place check is made
    // after each commit. A store with a place check must therefore take the ordinary way.
    store->sends_ahead_ = store->writer_->sends_ahead() && !store->place_check_;
    if (store->sends_ahead_) {
        store->wake_writer_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Without the descriptor a new write could not wake a writer that polls for results, so
        // the store falls back to one batch at a time.
        if (store->wake_writer_ < 0) store->sends_ahead_ = false;
    }
    // The threads hold a plain pointer to the store. It stays valid when the unique_ptr moves to
    // the caller, and the destructor joins them before any member goes.
    if (store->commit_flush_) store->flusher_thread_ = std::thread([raw = store.get()] { raw->flusher_loop(); });
    store->writer_thread_ = std::thread([raw = store.get()] { raw->writer_loop(); });
    for (auto& reader : readers)
        store->reader_threads_.emplace_back(
            [raw = store.get(), connection = std::move(reader)]() mutable { raw->reader_loop(std::move(connection)); });
    return store;
}

// The descriptor is closed after the writer has been joined, as the writer polls it.
SqlStore::~SqlStore() {
    drain_and_stop();
    if (wake_writer_ >= 0) ::close(wake_writer_);
}

// Everything queued before the stop is still carried out and answered. Can be called again: once
// the writer has been joined, a second call returns at once.
void SqlStore::drain_and_stop() {
    {
        // `write` checks `stopping_` under one mutex and `read` under the other. Setting it under
        // both means that nothing can slip into either queue after its thread saw the stop.
        std::scoped_lock lock(write_mutex_, read_mutex_);
        if (stopping_ && !writer_thread_.joinable()) return;
        stopping_ = true;
        // The same news for reads on event loops, which look at this flag without taking a lock.
        stopped_ = true;
    }
    write_ready_.notify_all();
    read_ready_.notify_all();
    if (writer_thread_.joinable()) writer_thread_.join();
    {
        // Set only after the writer is joined: by then its last batch is in `committed_`, so the
        // flusher cannot leave before that batch is flushed and answered.
        std::lock_guard lock(flush_mutex_);
        flusher_stopping_ = true;
    }
    flush_ready_.notify_all();
    if (flusher_thread_.joinable()) flusher_thread_.join();
    for (auto& thread : reader_threads_)
        if (thread.joinable()) thread.join();
}

// Each number is loaded by itself, so together they are not a snapshot of one moment.
StoreStatistics SqlStore::statistics() const {
    return {batches_.load(), batched_writes_.load(), failed_batches_.load(), queued_writes_.load(),
            queued_reads_.load()};
}

// Can be called from any thread. The loop the call came from is stored at the same index as the
// operation, so that the answer returns there; null means that no loop is current and the answer
// runs on whichever thread hands it back.
void SqlStore::write(WriteOperation operation) {
    {
        std::lock_guard lock(write_mutex_);
        if (!stopping_) {
            writes_.operations.push_back(std::move(operation));
            writes_.loops.push_back(current_event_loop);
            queued_writes_.store(writes_.operations.size(), std::memory_order_relaxed);
            if (writes_.operations.size() == 1) {
                write_ready_.notify_one();   // the writer waits only on an empty queue
                if (sends_ahead_) {
                    // Against the writer's "polling, then the queue looked empty": one of the two sees the other.
                    std::atomic_thread_fence(std::memory_order_seq_cst);
                    // The flag keeps the system call out of the usual path: the descriptor is
                    // written only while the writer may be sleeping in poll.
                    if (writer_polling_.load()) ::eventfd_write(wake_writer_, 1);
                }
            }
            return;
        }
    }
    // A write after the stop: answered at once as unavailable.
    fail_write_batch(std::span(&operation, 1));
    // Done outside the lock, on the caller's thread, as the callback may call the store again.
    complete_write_batch(std::span(&operation, 1));
}

// Gives an event loop its own read connection, opened at its first read. Null means no connection,
// and the caller's callback must cope with that.
SqlConnection* SqlStore::loop_reader(boost::asio::io_context* loop) {
    // The acquire pairs with the release store at the end: whoever sees the count also sees the
    // slots below it filled. That lets the usual path do without the mutex.
    const std::size_t count = loop_count_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i)
        if (reader_loops_[i].load(std::memory_order_relaxed) == loop) {
            auto& connection = loop_connections_[i];   // this thread's own
            if (!connection || !connection->healthy()) {
                auto reopened = factory_(false);
                connection = reopened ? reopened.release() : nullptr;
            }
            return connection.get();
        }
    // Two loops that read for the first time at once would otherwise claim the same slot.
    std::lock_guard lock(loop_readers_mutex_);
    const std::size_t index = loop_count_.load(std::memory_order_relaxed);
    if (index == kMaxLoops) return nullptr;
    auto opened = factory_(false);
    // A failed open still claims the slot, with a null connection. The loop's next read finds the
    // slot and tries to open again, so one failure does not use up further slots.
    if (opened) loop_connections_[index] = opened.release();
    reader_loops_[index].store(loop, std::memory_order_relaxed);
    // Published last: a count raised before the loop pointer was stored would let another thread
    // see a slot that is not filled.
    loop_count_.store(index + 1, std::memory_order_release);
    return loop_connections_[index].get();
}

// With `reads_on_event_loops_` the operation runs before this returns and holds up the calling
// loop for as long as the query takes. Otherwise a reader thread runs it. After the stop it gets a
// null connection.
void SqlStore::read(Read operation) {
    if (reads_on_event_loops_ && current_event_loop) {
        if (stopped_.load(std::memory_order_relaxed)) return operation(nullptr);
        return operation(loop_reader(current_event_loop));
    }
    {
        std::lock_guard lock(read_mutex_);
        if (!stopping_) {
            reads_.push_back(std::move(operation));
            queued_reads_.store(reads_.size(), std::memory_order_relaxed);
            read_ready_.notify_one();
            return;
        }
    }
    // Outside the lock, so that the callback may use the store without locking the mutex twice.
    operation(nullptr);
}

namespace {

// Runs `answer(i)` for every index of `loops` on the event loop at that index (at once where it
// is null): one task per loop, its answers in their order.
template <typename Answer>
void answer_on_loops(const std::vector<boost::asio::io_context*>& loops, Answer answer) {
    // The loops in the order first seen, each with the answers it runs.
    std::vector<std::pair<boost::asio::io_context*, std::vector<std::uint32_t>>> groups;
    // For loops {A, B, A} the groups become A: {0, 2} and B: {1}, so two tasks are posted instead
    // of three. The plain search suits a small number of loops.
    for (std::uint32_t i = 0; i < loops.size(); ++i) {
        auto* loop = loops[i];
        auto group = std::find_if(groups.begin(), groups.end(), [loop](const auto& g) { return g.first == loop; });
        if (group == groups.end()) {
            groups.emplace_back(loop, std::vector<std::uint32_t>{});
            groups.back().second.reserve(loops.size());
            group = groups.end() - 1;
        }
        group->second.push_back(i);
    }
    for (auto& [loop, indices] : groups) {
        // Each task has its own copy of `answer`. The shared pointers inside it keep the batch or
        // the reads alive until the last loop has run its share.
        auto run = [answer, indices = std::move(indices)] {
            for (const auto i : indices) answer(i);
        };
        if (loop) boost::asio::post(*loop, std::move(run));
        else run();
    }
}

}   // namespace

// Loops answer their operations at the same time without a lock, because each index belongs to
// exactly one group and each answer touches only its own operation.
void SqlStore::hand_back(std::shared_ptr<Batch> batch) {
    const auto& loops = batch->loops;
    answer_on_loops(loops, [batch](std::uint32_t i) { complete_write_batch(std::span(&batch->operations[i], 1)); });
}

// Takes up to `max_batch_` operations in the order they were queued. With `wait` it blocks until
// there is a write or the stop; without it, it only looks. Only the writer thread may call it:
// `last_size_` has no lock.
std::shared_ptr<SqlStore::Batch> SqlStore::take_batch(bool wait) {
    auto batch = std::make_shared<Batch>();
    // The queue's next storage, made before the lock is taken: room for a batch like the last.
    Batch next;
    next.operations.reserve(last_size_);
    next.loops.reserve(last_size_);
    std::unique_lock lock(write_mutex_);
    if (wait) write_ready_.wait(lock, [this] { return !writes_.operations.empty() || stopping_; });
    if (writes_.operations.empty()) return nullptr;   // stopping, and everything queued is done
    // Sleeps with the lock released so that more writes can join the batch, at the price of that
    // much delay. The queue cannot be empty afterwards, as no other thread takes from it, but it
    // may have outgrown `max_batch_`, so the size is tested again below.
    if (wait && batch_window_microseconds_ > 0 && writes_.operations.size() < max_batch_) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(batch_window_microseconds_));
        lock.lock();
    }
    // Swapping keeps the lock for a moment only, whatever the batch size, and leaves the storage
    // reserved above as the new queue.
    if (writes_.operations.size() <= max_batch_) {
        std::swap(*batch, writes_);
        std::swap(writes_, next);
    } else {
        // With a limit of 100 and 250 queued, 100 are moved out and 150 stay. Those need no new
        // notification: the next wait finds its condition true at once.
        auto& queued = writes_.operations;
        batch->operations.assign(std::make_move_iterator(queued.begin()),
                                 std::make_move_iterator(queued.begin() + static_cast<long>(max_batch_)));
        queued.erase(queued.begin(), queued.begin() + static_cast<long>(max_batch_));
        // Cut at the same place as the operations, or answers would go to the wrong loops.
        batch->loops.assign(writes_.loops.begin(), writes_.loops.begin() + static_cast<long>(max_batch_));
        writes_.loops.erase(writes_.loops.begin(), writes_.loops.begin() + static_cast<long>(max_batch_));
    }
    queued_writes_.store(writes_.operations.size(), std::memory_order_relaxed);
    last_size_ = batch->operations.size();
    return batch;
}

// `batch` is empty at the top unless `run_sent_ahead` gave back one that it took but could not
// send. That one must run first, since it was queued before everything still waiting.
void SqlStore::writer_loop() {
    std::shared_ptr<Batch> batch;
    while (true) {
        if (!batch) batch = take_batch(true);
        if (!batch) return;
        if (can_send_ahead(*batch)) {
            batch = run_sent_ahead(std::move(batch));
            continue;
        }
        execute(batch->operations);
        // The move leaves `batch` null, which makes the next round take a new one.
        finish(std::move(batch));
    }
}

// The connection is tested last because that test may open a new one, which is wasted work for a
// batch that cannot be sent ahead.
bool SqlStore::can_send_ahead(Batch& batch) {
    // Small batches only: the results of one come back while the next is sent, and libpq's
    // blocking sends must never wait for a database that waits for its results to be read.
    return sends_ahead_ && batch.operations.size() <= kMaxSentAhead && increments_only(batch.operations) &&
           writer_connected();
}

// Keeps several batches of increments under way on one connection and returns a batch it took but
// did not send, or null. `sent` is in sending order, which is also the order in which results
// arrive, so its front always matches the next `receive_committed`.
std::shared_ptr<SqlStore::Batch> SqlStore::run_sent_ahead(std::shared_ptr<Batch> first) {
    struct Sent {
        std::shared_ptr<Batch> batch;
        IncrementSets increments;
        std::optional<std::vector<SqlRows>> results;   // empty: failed, rolled back
    };
    std::deque<Sent> sent;
    auto send = [this, &sent](std::shared_ptr<Batch> batch) {
        // Marked as failed before anything is known, so an operation that gets no result is not
        // answered as a success.
        fail_write_batch(batch->operations);
        auto increments = group_increments(batch->operations);
        writer_->send_committed(increment_statement(), increments.sets);   // a failure is received as one
        sent.push_back({std::move(batch), std::move(increments), std::nullopt});
    };
    send(std::move(first));
    std::shared_ptr<Batch> next;   // taken, to be run the ordinary way
    std::vector<Sent> later;       // to be finished or run again once nothing is on its way
    while (!sent.empty()) {
        // Until the oldest batch's results come: the writes queued meanwhile are sent behind it.
        while (!next && later.empty() && sent.size() < kSentAheadDepth) {
            // Sending stops at the depth limit, at a batch that cannot be sent ahead, or once a
            // batch waits in `later`: its remaining statements need a connection with nothing
            // under way, and more sending would put that off.
            next = take_batch(false);
            if (next && next->operations.size() <= kMaxSentAhead && increments_only(next->operations)) {
                send(std::move(next));
                continue;
            }
            // A batch kept in `next` has to wait until all those sent before it are done. With no
            // writes at hand the wait below decides: true means look at the queue again, false
            // means go and receive.
            if (next || !wait_for_results_or_writes()) break;
        }
        auto oldest = std::move(sent.front());
        sent.pop_front();
        if (auto results = writer_->receive_committed()) oldest.results = results.release();
        // Each counter of the batch has its own row set, and an empty one means that the statement
        // touched no row. One such counter is enough to send the whole batch to `later`.
        const bool settled = oldest.results && std::all_of(oldest.results->begin(), oldest.results->end(),
                                                           [](const SqlRows& rows) { return !rows.empty(); });
        if (settled) {
            // Committed, every counter added to: answered at once.
            finish_increments(*writer_, oldest.increments, *oldest.results);
            write_failures_.cleared("store: writes work again");
            finish(std::move(oldest.batch));
        } else {
            // Absent counters, counters at their end or a failure need statements of their own.
            later.push_back(std::move(oldest));
        }
    }
    // Reached with `sent` empty, as the connection takes no other call before every set is
    // received. A batch with results is committed already and only lacks its leftover counters;
    // running it again would add to the others twice. A batch without results goes through
    // `execute` as a whole.
    for (auto& received : later) {
        if (received.results) finish_increments(*writer_, received.increments, *received.results);
        else execute(received.batch->operations);
        finish(std::move(received.batch));
    }
    return next;
}

// Returns true when writes are queued, false when the caller should receive the oldest results,
// which may then block.
bool SqlStore::wait_for_results_or_writes() {
    const int results = writer_->results_descriptor();
    // Results that were read along with earlier ones no longer make the descriptor readable, so
    // polling for them would sleep out the full time limit.
    if (results < 0 || writer_->results_arrived()) return false;
    // Must be set before the queue is looked at. The other way round, a write could arrive between
    // the two steps, see no polling writer and send no wake-up.
    writer_polling_ = true;
    bool writes = queued_writes_.load() > 0;
    if (!writes) {
        // The time limit only guards against a wake-up missed: results or a write end it first.
        pollfd descriptors[2] = {{results, POLLIN, 0}, {wake_writer_, POLLIN, 0}};
        if (::poll(descriptors, 2, 100) > 0) writes = (descriptors[1].revents & POLLIN) != 0;
    }
    writer_polling_ = false;
    // Takes the count back to zero, or the next poll would return at once for a wake-up already
    // handled. The descriptor does not block, so reading it without a wake-up does no harm.
    eventfd_t count = 0;
    ::eventfd_read(wake_writer_, &count);
    return writes;
}

// Each batch passes here once its outcomes are settled, whether it was written or failed.
void SqlStore::finish(std::shared_ptr<Batch> batch) {
    if (cache_) {
        // Before any answer of the batch goes back.
        if (lost_) {
            // A lost store's cached values have nothing behind them any more. The flag is set to
            // true only in `try_open`, so the cache stays off for the rest of the run.
            cache_usable_ = false;
            cache_->clear();
        } else {
            cache_->committed(batch->operations);
        }
    }
    // Null when the connection broke and could not be opened again.
    if (writer_) writer_->between_batches();
    batches_.fetch_add(1, std::memory_order_relaxed);
    batched_writes_.fetch_add(batch->operations.size(), std::memory_order_relaxed);
    // Without a separate flush each commit is durable already, so the answers go out now.
    // Otherwise the flusher sends them, and the writer goes on with the next batch.
    if (!commit_flush_) return hand_back(std::move(batch));
    {
        std::lock_guard lock(flush_mutex_);
        committed_.push_back(std::move(batch));
    }
    flush_ready_.notify_one();
}

// Batches committed during a flush gather in `committed_`: if three finish while one flush runs,
// the next flush covers all three.
void SqlStore::flusher_loop() {
    std::vector<std::shared_ptr<Batch>> flushing;
    while (true) {
        flushing.clear();
        {
            std::unique_lock lock(flush_mutex_);
            flush_ready_.wait(lock, [this] { return !committed_.empty() || flusher_stopping_; });
            // Empty here means that the stop has come. Testing the queue and not the flag makes
            // sure that batches left at the stop are still flushed.
            if (committed_.empty()) return;
            std::swap(flushing, committed_);
        }
        // Every batch taken was committed before this flush begins: one flush for all of them.
        if (auto flushed = commit_flush_(); !flushed) {
            write_failures_.happened(LogLevel::Error, "store: " + flushed.error());
            // These writes were committed but may not survive a power cut, so their outcomes are
            // turned into failures before anyone is told.
            for (auto& batch : flushing) fail_write_batch(batch->operations);
        }
        for (auto& batch : flushing) hand_back(std::move(batch));
    }
}

// Returns true only with a `writer_` that can be used. After a failed reopening `writer_` is null,
// and the next call tries again.
bool SqlStore::writer_connected() {
    if (writer_ && writer_->healthy()) return true;
    auto reopened = factory_(true);
    if (!reopened) {
        write_failures_.happened(LogLevel::Error, "store writer: " + reopened.error());
        writer_.reset();
        return false;
    }
    writer_ = reopened.release();
    log_info("store writer: connected again");
    return true;
}

// On POSIX systems a deleted or replaced file can still be written through an open descriptor, so
// commits go on succeeding in a file that no path leads to. Only this check notices. `lost_` is
// never taken back.
bool SqlStore::still_in_place() {
    if (lost_) return false;
    if (!place_check_) return true;
    auto gone = place_check_();
    if (!gone) return true;
    lost_ = true;
    log_error("store: " + *gone + ": every write is refused (503) from now on; stop the server and restore the store");
    return false;
}

// Runs the operations in one transaction. On false, `failure` tells the caller whether another try
// makes sense, and the caller must mark the operations as failed if it gives up.
bool SqlStore::try_in_transaction(std::span<WriteOperation> batch, SqlFailure& failure) {
    fail_write_batch(batch);
    // Increments bring their own transaction with them, so no `begin_write` or `commit` may
    // surround them.
    if (increments_only(batch)) {
        if (run_increments_committed(*writer_, batch)) return true;
        failure = writer_->last_error().kind;
        // The failed attempt may have filled in some results before it broke off; none of them may
        // be answered.
        fail_write_batch(batch);
        return false;
    }
    if (auto status = writer_->begin_write(); !status) {
        failure = writer_->last_error().kind;
        return false;
    }
    if (auto status = run_write_batch(*writer_, batch); !status) {
        // Read before the rollback, which is a statement too and could replace the last error.
        failure = writer_->last_error().kind;
        writer_->rollback();
        return false;
    }
    if (auto status = writer_->commit(); !status) {
        // NOTE: a commit that failed may still have happened (the connection broke after the
        // server committed); the answers say 503, which promises nothing, so nothing is lost.
        failure = writer_->last_error().kind;
        writer_->rollback();
        return false;
    }
    return true;
}

// Leaves an outcome in every operation but answers none; that is the work of `finish`. A batch
// that fails as a whole is tried again operation by operation.
void SqlStore::execute(std::span<WriteOperation> batch) {
    if (lost_) {
        // Nothing more goes into a file that is no longer the store.
        failed_batches_.fetch_add(1, std::memory_order_relaxed);
        return fail_write_batch(batch);
    }
    SqlFailure failure = SqlFailure::Failed;
    // Up to three attempts for a deadlock or a broken connection, which may well pass. A plain
    // `Failed` ends the loop at once, as the same statements would fail again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!writer_connected()) break;
        if (try_in_transaction(batch, failure)) {
            // Asked after the commit: a check made before it would miss a file that goes away in
            // between.
            if (!still_in_place()) {
                // Committed into a file no one will read again: the answers promise nothing.
                failed_batches_.fetch_add(1, std::memory_order_relaxed);
                return fail_write_batch(batch);
            }
            write_failures_.cleared("store: writes work again");
            return;
        }
        if (failure == SqlFailure::Failed) break;
    }
    failed_batches_.fetch_add(1, std::memory_order_relaxed);
    write_failures_.happened(LogLevel::Error,
                             "store: a batch of " + std::to_string(batch.size()) + " writes failed: " +
                                 (writer_ ? writer_->last_error().message : std::string("no connection")));
    // One operation that cannot be written must not take the others down: each alone.
    if (batch.size() > 1) {
        // In a batch of 50 with one bad operation, 49 are written here and one is answered as
        // failed, at the cost of 50 transactions. The batch still counts once as failed. The order
        // of the queue is kept.
        for (auto& operation : batch) {
            std::span<WriteOperation> one(&operation, 1);
            bool written = false;
            for (int attempt = 0; attempt < 3 && !written; ++attempt) {
                if (!writer_connected()) break;
                written = try_in_transaction(one, failure);
                if (!written && failure == SqlFailure::Failed) break;
            }
            if (!written) fail_write_batch(one);
        }
        // One check for all the transactions above. If the store is gone, even those that were
        // committed must not be reported as written.
        if (!still_in_place()) fail_write_batch(batch);
        return;
    }
    fail_write_batch(batch);
}

namespace {

// Runs each read's callback with its result on the event loop it came from: one task per loop.
template <typename Reads, typename Results>
void hand_back_reads(std::shared_ptr<Reads> reads, std::shared_ptr<Results> results) {
    // `done`, `loops` and `results` go together by index, so `results` must have an entry for each
    // read.
    const auto& loops = reads->loops;
    answer_on_loops(loops, [reads, results](std::uint32_t i) { reads->done[i](std::move((*results)[i])); });
}

// The pointers hold only while `texts` is neither changed nor destroyed.
std::vector<const std::string*> pointers_to(const std::vector<std::string>& texts) {
    std::vector<const std::string*> pointers;
    pointers.reserve(texts.size());
    for (const auto& text : texts) pointers.push_back(&text);
    return pointers;
}

}   // namespace

// Without a connection every read still gets a result, made by default, so that no callback is
// left unanswered.
void SqlStore::read_and_hand_back(SqlConnection* connection, std::shared_ptr<CounterReads> reads) {
    auto results =
        std::make_shared<std::vector<CounterResult>>(connection ? read_counters(*connection, pointers_to(reads->paths))
                                                                : std::vector<CounterResult>(reads->paths.size()));
    hand_back_reads(std::move(reads), std::move(results));
}

void SqlStore::read_and_hand_back(SqlConnection* connection, std::shared_ptr<BoardReads> reads) {
    auto results = std::make_shared<std::vector<BoardReadResult>>(
        connection ? read_boards(*connection, pointers_to(reads->public_codes), pointers_to(reads->entries))
                   : std::vector<BoardReadResult>(reads->public_codes.size()));
    hand_back_reads(std::move(reads), std::move(results));
}

// Each reader thread owns one connection, so queries run without a lock; `read_mutex_` covers only
// the taking of work.
void SqlStore::reader_loop(std::unique_ptr<SqlConnection> connection) {
    while (true) {
        Read operation;
        std::shared_ptr<CounterReads> counters;
        std::shared_ptr<BoardReads> boards;
        {
            std::unique_lock lock(read_mutex_);
            read_ready_.wait(lock, [this] {
                return !reads_.empty() || !counter_reads_.paths.empty() || !board_reads_.public_codes.empty() ||
                       stopping_;
            });
            // Counter and board reads waiting are all taken at once, the others one by one.
            if (!counter_reads_.paths.empty()) {
                // The swap empties the shared set in one step, and the reads of many callers
                // become one call to the database. Reads that arrive from now on gather for the
                // next round.
                counters = std::make_shared<CounterReads>();
                std::swap(*counters, counter_reads_);
            }
            if (!board_reads_.public_codes.empty()) {
                boards = std::make_shared<BoardReads>();
                std::swap(*boards, board_reads_);
            }
            if (!counters && !boards) {
                // The wait ended with all three queues empty, which happens only at the stop.
                // Until then whatever is queued is still answered.
                if (reads_.empty()) return;
                operation = std::move(reads_.front());
                reads_.pop_front();
            }
            queued_reads_.store(reads_.size() + counter_reads_.paths.size() + board_reads_.public_codes.size(),
                                std::memory_order_relaxed);
        }
        // Opened again outside the lock, so that a slow connection attempt does not hold up the
        // other readers. If it fails, the reads taken get no connection, and the next round tries
        // again.
        if (!connection || !connection->healthy()) {
            auto reopened = factory_(false);
            if (reopened) connection = reopened.release();
            else connection.reset();
        }
        if (counters) read_and_hand_back(connection.get(), std::move(counters));
        if (boards) read_and_hand_back(connection.get(), std::move(boards));
        if (operation) operation(connection.get());
    }
}

// The calls that change data only build an operation and queue it. The empty last field, where
// there is one, is filled in when the batch runs, and `done` is called after that.
void SqlStore::login(LoginRequest request, Callback<LoginResult> done) {
    write(LoginOperation{std::move(request), std::move(done), {}});
}
void SqlStore::update_statistics(StatisticsRequest request, Callback<StatisticsResult> done) {
    write(StatisticsOperation{std::move(request), std::move(done), {}});
}
void SqlStore::increment_counter(std::string path, Callback<CounterResult> done) {
    write(IncrementOperation{std::move(path), std::move(done), {}});
}
void SqlStore::set_counter(std::string path, std::int32_t value, Callback<Outcome> done) {
    write(SetCounterOperation{std::move(path), value, std::move(done)});
}
void SqlStore::seed_counters(std::vector<std::string> paths, std::int32_t value, Callback<SeedResult> done) {
    write(SeedOperation{std::move(paths), value, std::move(done), {}});
}
void SqlStore::put_title_data(std::map<std::string, std::string> data, Callback<Outcome> done) {
    write(TitleDataOperation{std::move(data), std::move(done)});
}
void SqlStore::create_board(std::string public_code, std::string private_hash, std::int64_t now,
                            Callback<Outcome> done) {
    write(CreateBoardOperation{std::move(public_code), std::move(private_hash), now, std::move(done)});
}
// The caller knows the board by its private hash only, while cached entries are keyed by the
// public code. `ReadCache::committed` can therefore store the entry only if the operation carries
// a public code by then.
void SqlStore::write_board(std::string private_hash, std::string entry, std::int64_t total, std::int64_t now,
                           Callback<Outcome> done) {
    write(WriteBoardOperation{std::move(private_hash), std::move(entry), total, now, std::move(done), {}, {}});
}
// The time, in whole seconds since the epoch, is that of the call and not of the later commit.
void SqlStore::add_ad(Ad ad, Callback<Outcome> done) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    write(AddAdOperation{std::move(ad), now, std::move(done)});
}
void SqlStore::remove_ad(std::string id, Callback<Outcome> done) {
    write(RemoveAdOperation{std::move(id), std::move(done)});
}
void SqlStore::record_ad_event(std::string id, AdEvent event, Callback<Outcome> done) {
    write(AdEventOperation{std::move(id), event, std::move(done)});
}

// Three ways: the cache, with a query that fills it on a miss; the calling loop's own connection;
// or the shared set that a reader thread takes as a whole. A cache hit calls `done` before this
// returns.
void SqlStore::read_counter(std::string path, Callback<CounterResult> done) {
    if (cache_ && cache_usable_.load(std::memory_order_relaxed) && !stopped_.load(std::memory_order_relaxed)) {
        if (const auto value = cache_->counters.find(path)) return done(CounterResult{Outcome::Ok, *value});
        // Taken before the query is started. If an increment commits while the query runs, the
        // value read may be the older one, and a generation taken afterwards could not show that.
        const auto generation = cache_->counters.generation(path);
        read([this, path = std::move(path), generation, done = std::move(done)](SqlConnection* connection) {
            const auto result = connection ? server::read_counter(*connection, path) : CounterResult{};
            // Tested again because the store may have been lost while the query ran.
            if (result.outcome == Outcome::Ok && cache_usable_.load(std::memory_order_relaxed))
                cache_->counters.fill(path, result.value, generation);
            done(result);
        });
        return;
    }
    // Here the query runs right away on this thread, so there is nothing to gather it with.
    if (reads_on_event_loops_ && current_event_loop) {
        read([path = std::move(path), done = std::move(done)](SqlConnection* connection) {
            done(connection ? server::read_counter(*connection, path) : CounterResult{});
        });
        return;
    }
    {
        std::lock_guard lock(read_mutex_);
        if (!stopping_) {
            counter_reads_.paths.push_back(std::move(path));
            counter_reads_.done.push_back(std::move(done));
            counter_reads_.loops.push_back(current_event_loop);
            queued_reads_.fetch_add(1, std::memory_order_relaxed);
            // One wake-up is enough: the reader that wakes takes every read gathered by then.
            if (counter_reads_.paths.size() == 1) read_ready_.notify_one();
            return;
        }
    }
    done(CounterResult{});
}
void SqlStore::read_title_data(std::optional<std::string> ticket_hash, std::int64_t now,
                               Callback<TitleDataResult> done) {
    read([ticket_hash = std::move(ticket_hash), now, done = std::move(done)](SqlConnection* connection) {
        done(connection ? server::read_title_data(*connection, ticket_hash, now) : TitleDataResult{});
    });
}
// Works like `read_counter`, with the public code and the entry together as the cache key.
void SqlStore::read_board(std::string public_code, std::string entry, Callback<BoardReadResult> done) {
    if (cache_ && cache_usable_.load(std::memory_order_relaxed) && !stopped_.load(std::memory_order_relaxed)) {
        auto key = ReadCache::board_key(public_code, entry);
        if (auto found = cache_->boards.find(key)) return done(BoardReadResult{Outcome::Ok, *found});
        const auto generation = cache_->boards.generation(key);
        read([this, key = std::move(key), public_code = std::move(public_code), entry = std::move(entry), generation,
              done = std::move(done)](SqlConnection* connection) {
            auto result = connection ? server::read_board(*connection, public_code, entry) : BoardReadResult{};
            if (result.outcome == Outcome::Ok && cache_usable_.load(std::memory_order_relaxed))
                cache_->boards.fill(key, result.entry, generation);
            done(std::move(result));
        });
        return;
    }
    if (reads_on_event_loops_ && current_event_loop) {
        read([public_code = std::move(public_code), entry = std::move(entry),
              done = std::move(done)](SqlConnection* connection) {
            done(connection ? server::read_board(*connection, public_code, entry) : BoardReadResult{});
        });
        return;
    }
    {
        std::lock_guard lock(read_mutex_);
        if (!stopping_) {
            // Four vectors in step: index i must mean the same read in all of them, so each push
            // belongs under the same lock.
            board_reads_.public_codes.push_back(std::move(public_code));
            board_reads_.entries.push_back(std::move(entry));
            board_reads_.done.push_back(std::move(done));
            board_reads_.loops.push_back(current_event_loop);
            queued_reads_.fetch_add(1, std::memory_order_relaxed);
            if (board_reads_.public_codes.size() == 1) read_ready_.notify_one();
            return;
        }
    }
    done(BoardReadResult{});
}
// This and the ad reads below go through `read` one by one and are not cached.
void SqlStore::aggregate_statistic(std::string name, Callback<StatisticAggregate> done) {
    read([name = std::move(name), done = std::move(done)](SqlConnection* connection) {
        done(connection ? server::aggregate_statistic(*connection, name) : StatisticAggregate{});
    });
}
void SqlStore::pick_ads(std::string unit, std::string format, std::string keyword, Callback<AdPickResult> done) {
    read([unit = std::move(unit), format = std::move(format), keyword = std::move(keyword),
          done = std::move(done)](SqlConnection* connection) {
        done(connection ? server::pick_ads(*connection, unit, format, keyword) : AdPickResult{});
    });
}
void SqlStore::report_ads(Callback<AdsReport> done) {
    read([done = std::move(done)](SqlConnection* connection) {
        done(connection ? server::report_ads(*connection) : AdsReport{});
    });
}

namespace {

// Keeps a second server away from a SQLite file that one server already uses: the lock goes
// with the process, also when it is killed.
class FileLock {
public:
    // Does not wait for a held lock but fails at once, so a second server ends with a clear
    // message. O_CLOEXEC keeps a program started from here from inheriting the descriptor and
    // holding the lock after the server has gone.
    static engine::Result<std::shared_ptr<FileLock>> try_take(const std::filesystem::path& file) {
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) return engine::Error{"cannot open " + file.string()};
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            return engine::Error{"another emblem-server is using this store (" + file.string() + " is locked)"};
        }
        return std::make_shared<FileLock>(descriptor);
    }
    explicit FileLock(int descriptor) : descriptor_(descriptor) {}
    // Closing the descriptor is what gives the lock up; the lock file itself stays on disk.
    ~FileLock() { ::close(descriptor_); }

private:
    int descriptor_;
};

}   // namespace

// "data/store.db" and "data/store" both give "data/store.created". A store that itself ends in
// ".created" gets the ending a second time, or it would be its own marker.
std::filesystem::path store_marker_path(const std::filesystem::path& file) {
    std::filesystem::path marker = file;
    if (!file.has_extension() || file.extension() == ".created") return marker += ".created";
    return marker.replace_extension(".created");
}

namespace {

// Device and inode together name one file. The path alone does not: a file moved over it keeps the
// path but has another inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Empty when stat fails for whatever reason, not only when the file is absent.
std::optional<FileIdentity> identity_of(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

std::string utc_now_text() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The text has 20 characters, so 32 leave room for it and the closing zero.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The marker says that a store was made at this path: without it, a store deleted while the
// server is stopped would come back as an empty one on the next start, every counter gone.
std::string marker_text(const std::filesystem::path& file) {
    return "emblem-server made the store " + file.filename().string() + " in this folder (first seen " +
           utc_now_text() +
           ").\nWhile this file is here, emblem-server will not start without that store: restore it from a\n"
           "backup, or delete this file to start on an empty store.\n";
}

// The order counts: lock first, then the test for a missing store, then the opening, which makes
// the file, and the marker last.
engine::Result<std::unique_ptr<Store>> open_sqlite_store(const std::filesystem::path& file, const Settings& settings) {
    if (file.empty()) return engine::Error{"--store sqlite: needs a file path"};
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return engine::Error{"cannot create " + file.parent_path().string() + ": " + error.message()};
    }
    // A file of its own beside the store, such as "store.db-lock". It is locked before the store
    // is looked at, so two servers starting together cannot both find it absent.
    auto lock = FileLock::try_take(file.string() + "-lock");
    if (!lock) return engine::Error{lock.error()};
    const auto marker = store_marker_path(file);
    // On an error `file_size` returns the largest value of its type, which is above zero, so
    // `error` has to be tested as well. An empty file counts as no store.
    const bool present = std::filesystem::file_size(file, error) > 0 && !error;
    if (!present && std::filesystem::exists(marker, error))
        return engine::Error{"sqlite:" + file.string() + ": the store is missing, but " + marker.string() +
                             " says one was made here: restore the store from a backup, or delete " + marker.string() +
                             " to start on an empty store"};
    const bool full = settings.sqlite_synchronous_full;
    std::shared_ptr<SqliteCheckpointer> checkpointer;   // made once the writer has made the file
    // The factory holds the lock, and the store keeps the factory, so the file stays locked for as
    // long as the store exists.
    ConnectionFactory factory = [file, full, lock = lock.release(),
                                 checkpointer](bool writer) mutable -> engine::Result<std::unique_ptr<SqlConnection>> {
        auto connection = SqliteConnection::try_open(file, writer ? SqliteRole::Writer : SqliteRole::Reader, full);
        if (!connection) return engine::Error{"sqlite:" + file.string() + ": " + connection.error()};
        if (writer && !checkpointer) checkpointer = std::make_shared<SqliteCheckpointer>(file);
        return std::unique_ptr<SqlConnection>(connection.release());
    };
    // The file the writer opened, taken before the schema is written (the writer made it).
    auto opened_as = std::make_shared<std::optional<FileIdentity>>();
    PlaceCheck place_check = [file, opened_as]() -> std::optional<std::string> {
        if (!*opened_as) *opened_as = identity_of(file);
        const auto now = identity_of(file);
        // Both numbers must match, as inode numbers repeat across devices. A file whose stat fails
        // is reported as deleted.
        if (now && *opened_as && now->device == (*opened_as)->device && now->inode == (*opened_as)->inode)
            return std::nullopt;
        return "sqlite:" + file.string() + (now ? " was replaced by another file" : " was deleted") +
               " while the server had it open";
    };
    // The lock taken above is what makes the last argument, the claim to be the only writer, hold
    // among servers, and so allows the cache.
    auto store =
        SqlStore::try_open(std::move(factory), false, "sqlite:" + file.string(), settings, place_check, true, true);
    if (!store) return engine::Error{store.error()};
    *opened_as = identity_of(file);
    // Written only after the store opened: a first start that failed must not leave a marker that
    // blocks the next one. A store that has no marker yet gets one here.
    if (!std::filesystem::exists(marker, error)) {
        std::ofstream out(marker, std::ios::trunc);
        out << marker_text(file);
        // Only a warning, as the store itself works without its marker.
        if (!out.flush()) log_warning("cannot write " + marker.string() + ": a deleted store would not be noticed");
    }
    return std::unique_ptr<Store>(store.release());
}

}   // namespace

// "sqlite:data/store.db" opens the file "data/store.db", the prefix being 7 characters long. Any
// other address goes to PostgreSQL as it stands.
engine::Result<std::unique_ptr<Store>> open_store(const std::string& store_address, const Settings& settings) {
    if (store_address.starts_with("sqlite:")) return open_sqlite_store(store_address.substr(7), settings);
    // The writer flag is ignored: readers and the writer get the same kind of connection.
    ConnectionFactory factory = [store_address](bool) -> engine::Result<std::unique_ptr<SqlConnection>> {
        auto connection = PostgresConnection::try_open(store_address);
        if (!connection) return engine::Error{connection.error()};
        return std::unique_ptr<SqlConnection>(connection.release());
    };
    // The description ends up in error messages, so it is made from the redacted address and not
    // from the one used to connect.
    auto store = SqlStore::try_open(std::move(factory), true, redact_postgres_address(store_address), settings);
    if (!store) return engine::Error{store.error()};
    return std::unique_ptr<Store>(store.release());
}

}   // namespace emblem::server
