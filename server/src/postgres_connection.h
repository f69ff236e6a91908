#pragma once
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "sql_connection.h"

struct pg_conn;

namespace emblem::server {

/// A libpq connection. Statements are prepared once per connection; `run_many` sends a whole
/// set in pipeline mode, one round trip for all of them.
class PostgresConnection final : public SqlConnection {
public:
    static engine::Result<std::unique_ptr<PostgresConnection>> try_open(const std::string& address);
    ~PostgresConnection() override;

    engine::Result<SqlRows> run(const char* sql, const SqlParameters& parameters) override;
    engine::Result<std::vector<SqlRows>> run_many(const char* sql, const std::vector<SqlParameters>& sets) override;
    engine::Result<std::vector<SqlRows>> run_many_committed(const char* sql,
                                                            const std::vector<SqlParameters>& sets) override;
    engine::Status execute(const std::string& sql) override;
    engine::Status begin_write() override { return execute("BEGIN"); }
    engine::Status commit() override { return execute("COMMIT"); }
    void rollback() override;
    SqlError last_error() const override { return error_; }
    bool healthy() const override;
    bool takes_arrays() const override { return true; }
    bool sends_ahead() const override { return true; }
    bool send_committed(const char* sql, const std::vector<SqlParameters>& sets) override;
    engine::Result<std::vector<SqlRows>> receive_committed() override;
    int results_descriptor() const override;
    bool results_arrived() override;

private:
    explicit PostgresConnection(pg_conn* connection) : connection_(connection) {}
    engine::Result<std::string> prepared_name(const char* sql);
    /// The statement once per set in one pipeline; `in_transaction`: between BEGIN and COMMIT.
    engine::Result<std::vector<SqlRows>> pipeline(const char* sql, const std::vector<SqlParameters>& sets,
                                                  bool in_transaction);
    /// Sends the statement once per set and a sync, in pipeline mode; the results to expect, or
    /// nothing when the sending failed.
    std::optional<std::size_t> send(const char* sql, const std::vector<SqlParameters>& sets, bool in_transaction);
    /// The results of the oldest sync sent (`expected` of them, BEGIN and COMMIT included), then
    /// out of pipeline mode when nothing more is on its way.
    engine::Result<std::vector<SqlRows>> receive(std::size_t expected, bool in_transaction);
    engine::Error fail(const std::string& what, const char* state);

    pg_conn* connection_ = nullptr;
    std::map<const char*, std::string> prepared_;
    bool unusable_ = false;          // left in a state no statement can follow
    std::deque<std::size_t> sent_;   // the results each committed set sent ahead waits for
    SqlError error_;
};

/// The address without its password (for the log line at start).
std::string redact_postgres_address(const std::string& address);

}   // namespace emblem::server
