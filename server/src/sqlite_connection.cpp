#include "sqlite_connection.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>

namespace emblem::server {

std::optional<std::int64_t> sql_integer(const SqlValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (const auto* text = std::get_if<std::string>(&value)) {
        std::int64_t result = 0;
        const char* end = text->data() + text->size();
        bool negative = false;
        const char* c = text->data();
        if (c != end && *c == '-') {
            negative = true;
            ++c;
        }
        if (c == end) return std::nullopt;
        for (; c != end; ++c) {
            if (*c < '0' || *c > '9') return std::nullopt;
            result = result * 10 + (*c - '0');
        }
        return negative ? -result : result;
    }
    return std::nullopt;
}

std::string sql_text(const SqlValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
    return {};
}

engine::Result<std::vector<SqlRows>> SqlConnection::run_many(const char* sql, const std::vector<SqlParameters>& sets) {
    std::vector<SqlRows> results;
    results.reserve(sets.size());
    for (const auto& parameters : sets) {
        auto rows = run(sql, parameters);
        if (!rows) return engine::Error{rows.error()};
        results.push_back(rows.release());
    }
    return results;
}

engine::Result<std::vector<SqlRows>> SqlConnection::run_many_committed(const char* sql,
                                                                       const std::vector<SqlParameters>& sets) {
    if (auto status = begin_write(); !status) return engine::Error{status.error()};
    auto results = run_many(sql, sets);
    if (results) {
        if (auto status = commit(); status) return results;
        else results = engine::Error{status.error()};
    }
    rollback();
    return results;
}

std::string to_sqlite_dialect(const char* sql) {
    std::string text(sql);
    auto replace_all = [&text](std::string_view from, std::string_view to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replace_all(" FOR UPDATE", "");
    replace_all("GREATEST(", "MAX(");
    replace_all("LEAST(", "MIN(");
    // $N becomes ?N: SQLite reads $N as a named parameter numbered by first appearance.
    for (std::size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
        if (at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1]))) text[at] = '?';
    return text;
}

engine::Result<std::unique_ptr<SqliteConnection>> SqliteConnection::try_open(const std::filesystem::path& file,
                                                                             SqliteRole role, bool synchronous_full) {
    using engine::sqlite::OpenMode;
    auto database = engine::sqlite::Database::try_open(
        file, role == SqliteRole::Writer ? OpenMode::ReadWriteCreate : OpenMode::ReadOnly);
    if (!database) return engine::Error{database.error()};
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(database.release()));
    auto& db = connection->database_;
    db.set_busy_timeout(5000);
    if (role == SqliteRole::Writer) {
        if (auto status = db.execute("PRAGMA journal_mode=WAL"); !status) return engine::Error{status.error()};
        auto mode = db.try_prepare("PRAGMA journal_mode");
        if (!mode || mode.value().step() != engine::sqlite::Step::Row || mode.value().column_text(0) != "wal")
            return engine::Error{"cannot switch " + file.string() + " to WAL mode"};
        // NOTE: with synchronous full the commits themselves do not wait for the disk: the store
        // flushes the log apart (one fdatasync for every commit made since the last one) and
        // answers a batch only once a flush begun after its commit has ended, so that the writer
        // runs the next batch meanwhile. The log only grows at its end between two checkpoints,
        // and a checkpoint flushes the log before it copies anything, so that flush covers every
        // frame of those commits.
        if (auto status = db.execute("PRAGMA synchronous=NORMAL"); !status) return engine::Error{status.error()};
        if (synchronous_full) {
            const std::string log = file.string() + "-wal";
            const int descriptor = ::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (descriptor < 0) return engine::Error{"cannot open " + log + ": " + std::strerror(errno)};
            auto owner = std::shared_ptr<int>(new int(descriptor), [](int* d) {
                ::close(*d);
                delete d;
            });
            connection->flush_ = [owner, log]() -> engine::Status {
                if (::fdatasync(*owner) != 0) return engine::Error{"cannot flush " + log + ": " + std::strerror(errno)};
                return {};
            };
        }
        // Checkpoints run on their own thread (SqliteCheckpointer), never in a commit.
        if (auto status = db.execute("PRAGMA wal_autocheckpoint=0"); !status) return engine::Error{status.error()};
        sqlite3_wal_hook(
            db.get(),
            [](void* frames, sqlite3*, const char*, int count) {
                *static_cast<int*>(frames) = count;
                return SQLITE_OK;
            },
            &connection->log_frames_);
    } else {
        if (auto status = db.execute("PRAGMA query_only=1"); !status) return engine::Error{status.error()};
    }
    return connection;
}

engine::Error SqliteConnection::fail(const std::string& what) {
    error_.kind = engine::sqlite::is_busy(database_.error_code()) ? SqlFailure::Retry : SqlFailure::Failed;
    error_.message = what + ": " + database_.message();
    return engine::Error{error_.message};
}

engine::Result<SqlRows> SqliteConnection::run(const char* sql, const SqlParameters& parameters) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
        auto prepared = database_.try_prepare(to_sqlite_dialect(sql));
        if (!prepared) return fail("prepare");
        found = statements_.emplace(sql, prepared.release()).first;
    }
    auto& statement = found->second;
    statement.reset();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::monostate>) statement.bind_null(index);
                else statement.bind(index, value);
            },
            parameters[i]);
    }
    SqlRows rows;
    while (true) {
        const auto step = statement.step();
        if (step == engine::sqlite::Step::Done) break;
        if (step == engine::sqlite::Step::Error) {
            auto error = fail("statement");
            statement.reset();
            return error;
        }
        SqlRow row;
        const int columns = statement.column_count();
        row.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            switch (statement.column_type(column)) {
            case engine::sqlite::ColumnType::Null: row.emplace_back(std::monostate{}); break;
            case engine::sqlite::ColumnType::Integer: row.emplace_back(statement.column_int64(column)); break;
            default: row.emplace_back(statement.column_text(column)); break;
            }
        }
        rows.push_back(std::move(row));
    }
    statement.reset();
    return rows;
}

engine::Status SqliteConnection::execute(const std::string& sql) {
    if (auto status = database_.execute(to_sqlite_dialect(sql.c_str()).c_str()); !status) return fail("execute");
    return {};
}

engine::Status SqliteConnection::begin_write() {
    if (auto status = database_.execute("BEGIN IMMEDIATE"); !status) return fail("begin");
    return {};
}

engine::Status SqliteConnection::commit() {
    if (auto status = database_.execute("COMMIT"); !status) return fail("commit");
    return {};
}

void SqliteConnection::rollback() { (void)database_.execute("ROLLBACK"); }

// NOTE: the log starts over only when a transaction begins with every frame copied, which
// writes that never pause never allow; the checkpointer's own TRUNCATE could not help either,
// as it waits for the writer's lock, which a busy writer frees for microseconds at a time (with
// statistic updates the log grew past 80 MiB). The writer, holding no transaction here, copies
// what is left and empties the log itself. A checkpoint of another connection under way (the
// checkpointer's PASSIVE copy, which a loaded machine may pause for long) refuses it at once
// rather than waiting: the writer tries again for a little while, or the log grew past its
// bound batch after batch.
void SqliteConnection::between_batches() {
    if (log_frames_ <= kLogFrameLimit) return;
    for (int attempt = 0; attempt < 50; ++attempt) {
        int frames = 0, copied = 0;
        const int status =
            sqlite3_wal_checkpoint_v2(database_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &frames, &copied);
        if (status == SQLITE_OK) {
            log_frames_ = 0;
            return;
        }
        if (status != SQLITE_BUSY) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}   // namespace emblem::server

namespace emblem::server {

SqliteCheckpointer::SqliteCheckpointer(const std::filesystem::path& file) {
    auto database = engine::sqlite::Database::try_open(file, engine::sqlite::OpenMode::ReadWrite);
    if (!database) return;
    database_ = database.release();
    database_.set_busy_timeout(100);
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(50));
            // PASSIVE: copies what no reader still needs and never blocks the writer.
            (void)database_.execute("PRAGMA wal_checkpoint(PASSIVE)");
        }
    });
}

SqliteCheckpointer::~SqliteCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}   // namespace emblem::server
