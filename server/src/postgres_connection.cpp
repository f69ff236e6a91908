#include "postgres_connection.h"

#include <cstring>

#include <libpq-fe.h>

namespace emblem::server {
namespace {

struct ResultOwner {
    PGresult* result;
    ~ResultOwner() { PQclear(result); }
};

// Parameters as libpq wants them: text values, NULL for SQL NULL.
struct TextParameters {
    explicit TextParameters(const SqlParameters& parameters) {
        texts.reserve(parameters.size());
        for (const auto& value : parameters) {
            if (std::holds_alternative<std::monostate>(value)) texts.emplace_back();
            else texts.push_back(sql_text(value));
        }
        for (std::size_t i = 0; i < parameters.size(); ++i)
            pointers.push_back(std::holds_alternative<std::monostate>(parameters[i]) ? nullptr : texts[i].c_str());
    }
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

SqlRows rows_of(PGresult* result) {
    SqlRows rows;
    const int count = PQntuples(result), columns = PQnfields(result);
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        SqlRow row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            if (PQgetisnull(result, i, column)) row.emplace_back(std::monostate{});
            else row.emplace_back(std::string(PQgetvalue(result, i, column), PQgetlength(result, i, column)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool succeeded(PGresult* result) {
    const auto status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}   // namespace

std::string redact_postgres_address(const std::string& address) {
    // postgresql://user:password@host:port/db?options -> postgresql://user@host:port/db
    std::string text = address;
    if (const auto query = text.find('?'); query != std::string::npos) text.erase(query);
    const auto scheme = text.find("://");
    if (scheme == std::string::npos) return "postgresql://";
    const auto at = text.find('@', scheme + 3);
    if (at != std::string::npos) {
        const auto colon = text.find(':', scheme + 3);
        if (colon != std::string::npos && colon < at) text.erase(colon, at - colon);
    }
    return text;
}

engine::Result<std::unique_ptr<PostgresConnection>> PostgresConnection::try_open(const std::string& address) {
    pg_conn* connection = PQconnectdb(address.c_str());
    if (!connection) return engine::Error{"cannot reach PostgreSQL: out of memory"};
    if (PQstatus(connection) != CONNECTION_OK) {
        std::string message = PQerrorMessage(connection);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        for (char& c : message)
            if (c == '\n') c = ' ';
        PQfinish(connection);
        return engine::Error{"cannot reach PostgreSQL at " + redact_postgres_address(address) + ": " + message};
    }
    std::unique_ptr<PostgresConnection> owner(new PostgresConnection(connection));
    if (auto status = owner->execute("SET client_min_messages = warning"); !status)
        return engine::Error{status.error()};
    return owner;
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

bool PostgresConnection::healthy() const { return !unusable_ && PQstatus(connection_) == CONNECTION_OK; }

engine::Error PostgresConnection::fail(const std::string& what, const char* state) {
    std::string message = PQerrorMessage(connection_);
    for (char& c : message)
        if (c == '\n') c = ' ';
    error_.message = what + ": " + message;
    if (!healthy()) error_.kind = SqlFailure::Broken;
    else if (state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0))
        error_.kind = SqlFailure::Retry;
    else error_.kind = SqlFailure::Failed;
    return engine::Error{error_.message};
}

engine::Result<std::string> PostgresConnection::prepared_name(const char* sql) {
    if (const auto found = prepared_.find(sql); found != prepared_.end()) return found->second;
    const std::string name = "s" + std::to_string(prepared_.size());
    ResultOwner result{PQprepare(connection_, name.c_str(), sql, 0, nullptr)};
    if (!succeeded(result.result)) return fail("prepare", PQresultErrorField(result.result, PG_DIAG_SQLSTATE));
    prepared_.emplace(sql, name);
    return name;
}

engine::Result<SqlRows> PostgresConnection::run(const char* sql, const SqlParameters& parameters) {
    auto name = prepared_name(sql);
    if (!name) return engine::Error{name.error()};
    TextParameters texts(parameters);
    ResultOwner result{PQexecPrepared(connection_, name.value().c_str(), static_cast<int>(parameters.size()),
                                      texts.pointers.data(), nullptr, nullptr, 0)};
    if (!succeeded(result.result)) return fail("statement", PQresultErrorField(result.result, PG_DIAG_SQLSTATE));
    return rows_of(result.result);
}

engine::Result<std::vector<SqlRows>> PostgresConnection::run_many(const char* sql,
                                                                  const std::vector<SqlParameters>& sets) {
    if (sets.size() <= 1) return SqlConnection::run_many(sql, sets);
    return pipeline(sql, sets, false);
}

engine::Result<std::vector<SqlRows>> PostgresConnection::run_many_committed(const char* sql,
                                                                            const std::vector<SqlParameters>& sets) {
    auto results = pipeline(sql, sets, true);
    if (!results) rollback();   // a failure inside the pipeline leaves the transaction aborted
    return results;
}

engine::Result<std::vector<SqlRows>> PostgresConnection::pipeline(const char* sql,
                                                                  const std::vector<SqlParameters>& sets,
                                                                  bool in_transaction) {
    const auto expected = send(sql, sets, in_transaction);
    if (!expected) return fail("pipeline", nullptr);
    return receive(*expected, in_transaction);
}

bool PostgresConnection::send_committed(const char* sql, const std::vector<SqlParameters>& sets) {
    const auto expected = send(sql, sets, true);
    // A set that could not be sent whole is received as a failure all the same.
    sent_.push_back(expected.value_or(0));
    return expected.has_value();
}

int PostgresConnection::results_descriptor() const { return PQsocket(connection_); }

bool PostgresConnection::results_arrived() {
    // A failure to read is found by the next PQgetResult.
    return PQconsumeInput(connection_) != 1 || PQisBusy(connection_) == 0;
}

engine::Result<std::vector<SqlRows>> PostgresConnection::receive_committed() {
    if (sent_.empty()) return engine::Error{"nothing was sent"};
    const std::size_t expected = sent_.front();
    sent_.pop_front();
    if (expected == 0) return fail("pipeline", nullptr);
    auto results = receive(expected, true);
    if (!results && sent_.empty()) rollback();   // a failure inside leaves the transaction aborted
    return results;
}

std::optional<std::size_t> PostgresConnection::send(const char* sql, const std::vector<SqlParameters>& sets,
                                                    bool in_transaction) {
    auto name = prepared_name(sql);
    if (!name) return std::nullopt;
    if (PQenterPipelineMode(connection_) != 1) return std::nullopt;
    auto send_plain = [this](const char* command) {
        return PQsendQueryParams(connection_, command, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    bool sent = !in_transaction || send_plain("BEGIN");
    for (const auto& parameters : sets) {
        TextParameters texts(parameters);
        sent = sent && PQsendQueryPrepared(connection_, name.value().c_str(), static_cast<int>(parameters.size()),
                                           texts.pointers.data(), nullptr, nullptr, 0) == 1;
    }
    if (in_transaction) sent = sent && send_plain("COMMIT");
    sent = sent && PQpipelineSync(connection_) == 1;
    if (!sent) {
        // Part of it may be on its way, with no sync to end it: the connection is opened anew.
        unusable_ = true;
        return std::nullopt;
    }
    return sets.size() + (in_transaction ? 2 : 0);
}

engine::Result<std::vector<SqlRows>> PostgresConnection::receive(std::size_t expected, bool in_transaction) {
    std::vector<SqlRows> results;
    results.reserve(expected);
    std::string failure;
    const char* state = nullptr;
    std::string state_text;
    bool synced = false;
    // Every query's result is followed by a null; the pipeline ends with its sync result.
    int nulls_in_a_row = 0;
    while (expected > 0) {
        PGresult* raw = PQgetResult(connection_);
        if (!raw) {
            // One null separates two queries' results; two mean nothing more will come.
            if (PQstatus(connection_) != CONNECTION_OK || ++nulls_in_a_row == 2) break;
            continue;
        }
        nulls_in_a_row = 0;
        ResultOwner result{raw};
        const auto status = PQresultStatus(raw);
        if (status == PGRES_PIPELINE_SYNC) {
            synced = true;
            break;
        }
        if (status == PGRES_PIPELINE_ABORTED) continue;
        if (!succeeded(raw)) {
            if (failure.empty()) {
                failure = PQresultErrorMessage(raw);
                if (const char* code = PQresultErrorField(raw, PG_DIAG_SQLSTATE)) state_text = code;
            }
            continue;
        }
        results.push_back(rows_of(raw));
    }
    if (!synced) unusable_ = true;   // what is still on its way would be read as the next results
    if (sent_.empty()) PQexitPipelineMode(connection_);
    if (!state_text.empty()) state = state_text.c_str();
    if (!synced || !failure.empty() || results.size() != expected) {
        auto error = fail("pipeline", state);
        if (!failure.empty()) error_.message = "pipeline: " + failure;
        for (char& c : error_.message)
            if (c == '\n') c = ' ';
        return engine::Error{error_.message};
    }
    if (in_transaction) {
        results.erase(results.begin());
        results.pop_back();
    }
    return results;
}

engine::Status PostgresConnection::execute(const std::string& sql) {
    ResultOwner result{PQexec(connection_, sql.c_str())};
    if (!succeeded(result.result)) return fail("execute", PQresultErrorField(result.result, PG_DIAG_SQLSTATE));
    return {};
}

void PostgresConnection::rollback() {
    if (!healthy()) return;
    ResultOwner result{PQexec(connection_, "ROLLBACK")};
}

}   // namespace emblem::server
