/*
 * Wraps SQLite's connection and statement handles in types that own them and free them on
 * destruction. A Database opens a file, runs SQL and prepares a Statement; that statement takes
 * its bindings, is stepped row by row, and has the columns of the current row read. Failures to
 * open, execute or prepare come back as an Error with SQLite's message. The code tests at the end
 * sort the numbers that error_code returns.
 */
#include "engine/sqlite.h"

#include <sqlite3.h>

namespace engine::sqlite {

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // Finalizing null does nothing, so an empty target is fine. The source is left null and
        // its destructor frees nothing.
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, std::int64_t value) {
    // SQLite counts parameters from 1, but the columns read below from 0.
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view need not live until
    // step.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bind_null(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

Step Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return Step::Row;
    if (result == SQLITE_DONE) return Step::Done;
    return Step::Error;
}

void Statement::reset() {
    // A reset alone keeps the old bindings. Clearing them makes a parameter that is not bound
    // again read as NULL.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!text) return {};
    // The length is asked for after the text, because sqlite3_column_text may convert the value
    // and change its size. An explicit length also keeps NUL bytes inside the text.
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int Statement::column_count() const { return sqlite3_column_count(statement_); }

ColumnType Statement::column_type(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Float;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
    }
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // With close_v2 the connection lingers until its last statement is finalized, so a
        // Statement may outlive its Database.
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

Result<Database> Database::try_open(const std::filesystem::path& path, OpenMode mode) {
    int flags = SQLITE_OPEN_READONLY;
    if (mode == OpenMode::ReadWrite) flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::ReadWriteCreate) flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails. Owning it before the check lets
    // the message be read and the handle be closed on the error return.
    Database database(db);
    if (opened != SQLITE_OK) return Error{database.message()};
    sqlite3_extended_result_codes(db, 1);
    return database;
}

Status Database::execute(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Error{message()};
    return {};
}

Result<Statement> Database::try_prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return Error{message()};
    }
    return Statement(statement);
}

std::optional<std::int64_t> Database::query_int(const char* sql) {
    auto statement = try_prepare(sql);
    if (!statement) return std::nullopt;
    // No row and a failed step both give nullopt, but a NULL in the first column reads as 0.
    if (statement.value().step() != Step::Row) return std::nullopt;
    return statement.value().column_int64(0);
}

void Database::set_busy_timeout(int milliseconds) { sqlite3_busy_timeout(db_, milliseconds); }

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

std::string Database::message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

int Database::error_code() const { return db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM; }

// The low byte of an extended code is its primary code: 517 & 0xFF is 5, SQLITE_BUSY.
bool is_disk_full(int code) { return (code & 0xFF) == SQLITE_FULL; }

bool is_busy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

bool is_io_error(int code) { return (code & 0xFF) == SQLITE_IOERR; }

}   // namespace engine::sqlite
