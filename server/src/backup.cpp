/*
 * Copies a SQLite store into an in-memory database through the online backup API, then serializes
 * that copy into a string. Both connections come from the same helper, which ties each handle to
 * an owner that closes it on every return path. Failures come back as engine::Error text rather
 * than exceptions.
 */
#include "backup.h"

#include <memory>
#include <sqlite3.h>

namespace emblem::server {
namespace {

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

engine::Result<Database> open(const std::string& name, int flags) {
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    // Ownership is taken before the code is checked, because SQLite usually hands back a handle
    // even when opening fails, and that handle must still be closed.
    Database database(handle, sqlite3_close);
    if (code != SQLITE_OK)
        return engine::Error{"cannot open " + name + ": " + (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code))};
    return database;
}

}   // namespace

engine::Result<std::string> backup_sqlite(const std::filesystem::path& store_file) {
    auto source = open(store_file.string(), SQLITE_OPEN_READONLY);
    if (!source) return engine::Error{source.error()};
    sqlite3_busy_timeout(source.value().get(), 10000);
    auto copy = open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
    if (!copy) return engine::Error{copy.error()};
    sqlite3_backup* backup = sqlite3_backup_init(copy.value().get(), "main", source.value().get(), "main");
    // SQLite records a failed backup start on the destination connection, so the message is read
    // from the copy.
    if (!backup) return engine::Error{std::string("cannot start the backup: ") + sqlite3_errmsg(copy.value().get())};
    // One step of every page: the whole copy comes from one read transaction, one snapshot.
    int code = sqlite3_backup_step(backup, -1);
    // Finishing releases the backup object, so it runs whatever the step returned; the step's own
    // error takes precedence in the message.
    const int finished = sqlite3_backup_finish(backup);
    if (code != SQLITE_DONE || finished != SQLITE_OK)
        return engine::Error{std::string("the backup failed: ") +
                             sqlite3_errstr(code != SQLITE_DONE ? code : finished)};
    // The copy keeps the store's WAL mode in its header: a restored file opens like the store.
    sqlite3_int64 size = 0;
    // With flags 0, SQLite allocates a separate buffer that the caller owns, hence the copy into a
    // string and the sqlite3_free.
    unsigned char* bytes = sqlite3_serialize(copy.value().get(), "main", &size, 0);
    if (!bytes) return engine::Error{"the backup failed: out of memory"};
    std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    sqlite3_free(bytes);
    return result;
}

}   // namespace emblem::server
