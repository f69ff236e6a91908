#pragma once
// The store's operations written once against SqlConnection, for SQLite and PostgreSQL alike.
// A returned failure means the SQL failed (the transaction must be rolled back); what the
// operation found (not found, unauthorised, ...) is in its result.
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "sql_connection.h"
#include "store.h"

namespace emblem::server {

/// The newest schema version this server knows.
int latest_schema_version();
/// The SQL of the step from schema version `step` to `step` + 1 (for the upgrade tests).
const char* schema_step(int step);
/// Creates the schema or brings an older one up to date, in one transaction.
engine::Status migrate_schema(SqlConnection& connection, bool postgres);

struct LoginOperation {
    LoginRequest request;
    Callback<LoginResult> done;
    LoginResult result;
};
struct StatisticsOperation {
    StatisticsRequest request;
    Callback<StatisticsResult> done;
    StatisticsResult result;
};
struct IncrementOperation {
    std::string path;
    Callback<CounterResult> done;
    CounterResult result;
};
struct SetCounterOperation {
    std::string path;
    std::int32_t value = 0;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
};
struct SeedOperation {
    std::vector<std::string> paths;
    std::int32_t value = 0;
    Callback<SeedResult> done;
    SeedResult result;
};
struct TitleDataOperation {
    std::map<std::string, std::string> data;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
};
struct CreateBoardOperation {
    std::string public_code, private_hash;
    std::int64_t now = 0;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
};
struct WriteBoardOperation {
    std::string private_hash, entry;
    std::int64_t total = 0, now = 0;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
    std::string public_code;   // of the board written, once found
};
struct AddAdOperation {
    Ad ad;
    std::int64_t now = 0;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
};
struct RemoveAdOperation {
    std::string id;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
};
struct AdEventOperation {
    std::string id;
    AdEvent event = AdEvent::Impression;
    Callback<Outcome> done;
    Outcome result = Outcome::Unavailable;
};

using WriteOperation = std::variant<LoginOperation, StatisticsOperation, IncrementOperation, SetCounterOperation,
                                    SeedOperation, TitleDataOperation, CreateBoardOperation, WriteBoardOperation,
                                    AddAdOperation, RemoveAdOperation, AdEventOperation>;

/// Runs a batch of writes inside the caller's transaction: the increments of one counter
/// become one UPDATE, the events of one ad one UPDATE per kind; the rest run in order.
engine::Status run_write_batch(SqlConnection& connection, std::span<WriteOperation> batch);
/// Whether every write of the batch is an increment.
bool increments_only(std::span<WriteOperation> batch);
/// Runs a batch of increments only, committing it itself: the UPDATE of every counter in a
/// transaction committed at once (one round trip on PostgreSQL, so that a hot counter's row is
/// locked for no round trip and servers sharing it add up); the counters it could not add to
/// (absent, or at their end) are then settled in a transaction of their own, and answer 503 if
/// that one fails. A failure returned means that nothing was written.
engine::Status run_increments_committed(SqlConnection& connection, std::span<WriteOperation> batch);
/// A batch of increments only, grouped by counter (in the order of their paths, so that servers
/// sharing a database take the rows' locks in one order): one statement per counter.
struct IncrementSets {
    std::map<std::string, std::vector<IncrementOperation*>> by_path;
    std::vector<SqlParameters> sets;   // of the statement `increment_statement()`
};
IncrementSets group_increments(std::span<WriteOperation> batch);
const char* increment_statement();
/// The answers of a batch whose statements, committed, gave `results`; the counters it could not
/// add to are settled as `run_increments_committed` does.
void finish_increments(SqlConnection& connection, IncrementSets& increments, const std::vector<SqlRows>& results);
/// Marks every operation of the batch as failed (the store is unavailable).
void fail_write_batch(std::span<WriteOperation> batch);
/// Runs each operation's callback with its result.
void complete_write_batch(std::span<WriteOperation> batch);

CounterResult read_counter(SqlConnection& connection, const std::string& path);
/// The counters of `paths` (one round trip for all on PostgreSQL); every result Unavailable when
/// the reads failed.
std::vector<CounterResult> read_counters(SqlConnection& connection, const std::vector<const std::string*>& paths);
TitleDataResult read_title_data(SqlConnection& connection, const std::optional<std::string>& ticket_hash,
                                std::int64_t now);
BoardReadResult read_board(SqlConnection& connection, const std::string& public_code, const std::string& entry);
/// The entries of `public_codes[i]`, `entries[i]` (one statement for all where the database takes
/// arrays, else one read after the other); every result Unavailable when the reads failed.
std::vector<BoardReadResult> read_boards(SqlConnection& connection, const std::vector<const std::string*>& public_codes,
                                         const std::vector<const std::string*>& entries);
StatisticAggregate aggregate_statistic(SqlConnection& connection, const std::string& name);
AdPickResult pick_ads(SqlConnection& connection, const std::string& unit, const std::string& format,
                      const std::string& keyword);
AdsReport report_ads(SqlConnection& connection);

}   // namespace emblem::server
