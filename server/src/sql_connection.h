#pragma once
// One connection to a SQL database, as the shared store logic sees it: statements are written
// once in PostgreSQL's form ($1 parameters, GREATEST/LEAST, FOR UPDATE) and each connection
// turns them into its own dialect. Values travel as bound parameters only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/result.h"

namespace emblem::server {

using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;
using SqlRows = std::vector<SqlRow>;
using SqlParameters = std::vector<SqlValue>;

/// An integer column (PostgreSQL hands every column over as text).
std::optional<std::int64_t> sql_integer(const SqlValue& value);
/// A text column ("" for NULL).
std::string sql_text(const SqlValue& value);

/// Why a statement failed: `Retry` (a deadlock or a serialisation failure: run the whole
/// transaction again), `Broken` (the connection is gone) or `Failed`.
enum class SqlFailure { Failed, Retry, Broken };

struct SqlError {
    SqlFailure kind = SqlFailure::Failed;
    std::string message;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    /// Runs one statement. `sql` must outlive the connection (statements are prepared once
    /// and cached by their text's address).
    virtual engine::Result<SqlRows> run(const char* sql, const SqlParameters& parameters) = 0;
    /// Runs the same statement once per parameter set, in order; PostgreSQL sends them all in
    /// one round trip.
    virtual engine::Result<std::vector<SqlRows>> run_many(const char* sql, const std::vector<SqlParameters>& sets);
    /// Runs the same statement once per parameter set in a transaction of its own, committed
    /// at once: BEGIN, the statements and COMMIT go in one round trip on PostgreSQL, so that
    /// the rows' locks are held for no round trip at all. A failure rolls everything back.
    virtual engine::Result<std::vector<SqlRows>> run_many_committed(const char* sql,
                                                                    const std::vector<SqlParameters>& sets);
    /// Whether `send_committed` can send a set while earlier ones are still on their way
    /// (PostgreSQL's pipeline mode); without it, neither of the two below is called.
    virtual bool sends_ahead() const { return false; }
    /// Sends what `run_many_committed` runs without waiting for its results, behind the sets sent
    /// before; every set sent is received, in order, with `receive_committed` before any other
    /// call. False when it could not be sent (the connection is broken; still receive those sent).
    virtual bool send_committed(const char*, const std::vector<SqlParameters>&) { return false; }
    /// A descriptor that turns readable when results of the sets sent arrive (-1: none), and
    /// whether results already came in (read with the ones before: the descriptor stays quiet).
    virtual int results_descriptor() const { return -1; }
    virtual bool results_arrived() { return true; }
    /// The results of the oldest set sent; a failure means that it was rolled back.
    virtual engine::Result<std::vector<SqlRows>> receive_committed() { return engine::Error{"nothing was sent"}; }
    /// Runs statements without parameters (schema changes, BEGIN, COMMIT).
    virtual engine::Status execute(const std::string& sql) = 0;
    virtual engine::Status begin_write() = 0;
    virtual engine::Status commit() = 0;
    virtual void rollback() = 0;
    /// What the last failure was.
    virtual SqlError last_error() const = 0;
    /// Whether the connection still works; a broken one is opened again by its owner.
    virtual bool healthy() const = 0;
    /// Called by the writer between two batches, outside any transaction: upkeep that must not
    /// wait for a moment without writes (SQLite: empties an overlong write-ahead log).
    virtual void between_batches() {}
    /// A flush that makes every commit made so far durable, callable from another thread; empty
    /// when each commit is durable as it returns. (SQLite with synchronous full: the writer goes
    /// on with the next batch while the last ones are flushed, all of them in one flush.)
    virtual std::function<engine::Status()> commit_flush() { return {}; }
    /// Whether the database takes a text[] parameter ('{"a","b"}'), so that one statement reads
    /// the rows of many keys (PostgreSQL).
    virtual bool takes_arrays() const { return false; }
};

/// The SQLite form of a statement written in PostgreSQL's form.
std::string to_sqlite_dialect(const char* sql);

}   // namespace emblem::server
