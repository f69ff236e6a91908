#pragma once
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <map>
#include <memory>

#include "engine/sqlite.h"
#include "sql_connection.h"

namespace emblem::server {

enum class SqliteRole { Writer, Reader };

/// A connection to the store's SQLite file in WAL mode: the one writer, or one of the readers
/// (which never block the writer).
class SqliteConnection final : public SqlConnection {
public:
    static engine::Result<std::unique_ptr<SqliteConnection>> try_open(const std::filesystem::path& file,
                                                                      SqliteRole role, bool synchronous_full);

    engine::Result<SqlRows> run(const char* sql, const SqlParameters& parameters) override;
    engine::Status execute(const std::string& sql) override;
    engine::Status begin_write() override;
    engine::Status commit() override;
    void rollback() override;
    SqlError last_error() const override { return error_; }
    bool healthy() const override { return true; }
    void between_batches() override;
    std::function<engine::Status()> commit_flush() override { return flush_; }

private:
    explicit SqliteConnection(engine::sqlite::Database database) : database_(std::move(database)) {}
    engine::Error fail(const std::string& what);

    engine::sqlite::Database database_;
    int log_frames_ = 0;                      // in the write-ahead log after the last commit (the writer's)
    std::function<engine::Status()> flush_;   // the writer's, with synchronous full
    std::map<const char*, engine::sqlite::Statement> statements_;
    SqlError error_;
};

/// The frames past which the writer empties the write-ahead log between two batches (a short
/// wait of the writer for what the checkpointer has not copied yet): 16 MiB of 4 KiB pages.
inline constexpr int kLogFrameLimit = 4096;

/// Copies the WAL back into the database file every 50 ms on a thread of its own, so that the
/// writer's commits never wait for a checkpoint, and the writer's emptying of the log past
/// kLogFrameLimit has little left to copy.
class SqliteCheckpointer {
public:
    explicit SqliteCheckpointer(const std::filesystem::path& file);
    ~SqliteCheckpointer();

private:
    engine::sqlite::Database database_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}   // namespace emblem::server
