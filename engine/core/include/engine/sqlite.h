#pragma once
// A thin owner of SQLite handles, shared by the game's saved preferences and the services'
// store. Values travel as bound parameters only: no text from outside is ever spliced into SQL.
//
//   auto db = engine::sqlite::Database::try_open(path, engine::sqlite::OpenMode::ReadWriteCreate);
//   auto insert = db.value().try_prepare("INSERT INTO t(k, v) VALUES(?1, ?2)");
//   insert.value().bind(1, "key").bind(2, 7);
//   if (insert.value().step() != engine::sqlite::Step::Done) ...
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine::sqlite {

enum class OpenMode { ReadOnly, ReadWrite, ReadWriteCreate };
enum class Step { Row, Done, Error };
enum class ColumnType { Integer, Float, Text, Blob, Null };

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    /// Binds parameter `index` (from 1). The text is copied, so it may go away at once.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bind_null(int index);
    /// Runs the statement one step.
    Step step();
    /// Makes the statement ready to run again and forgets its bindings.
    void reset();

    std::int64_t column_int64(int column) const;
    /// The text of a column ("" for NULL).
    std::string column_text(int column) const;
    bool column_is_null(int column) const;
    /// The number of columns of a row of this statement.
    int column_count() const;
    /// The storage class of a column of the current row.
    ColumnType column_type(int column) const;

    sqlite3_stmt* get() const { return statement_; }

private:
    friend class Database;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* statement_ = nullptr;
};

class Database {
public:
    Database() = default;
    Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    /// Opens the database file at `path` with extended result codes on.
    static Result<Database> try_open(const std::filesystem::path& path, OpenMode mode);

    /// Runs one or more statements that take no parameters (schema, pragmas, BEGIN/COMMIT).
    Status execute(const char* sql);
    /// Compiles one statement.
    Result<Statement> try_prepare(std::string_view sql);
    /// Runs a query whose first row's first column is an integer (a pragma, a count).
    std::optional<std::int64_t> query_int(const char* sql);
    /// How long a statement waits for another connection's lock before it gives up.
    void set_busy_timeout(int milliseconds);
    /// Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

    /// The message of the last failure on this connection.
    std::string message() const;
    /// The extended result code of the last failure.
    int error_code() const;

    sqlite3* get() const { return db_; }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

/// True when `code` (an extended result code) says the disk or the file system is full.
bool is_disk_full(int code);
/// True when `code` says another connection holds a lock that did not clear in time.
bool is_busy(int code);
/// True when `code` says the operating system failed a read or a write (SQLITE_IOERR_...).
bool is_io_error(int code);

}   // namespace engine::sqlite
