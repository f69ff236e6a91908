// The saved preferences on disk: one SQLite table of integers, loaded whole at open and
// written back key by key when something changed.
#include <sqlite3.h>

#include <optional>
#include <set>
#include <system_error>

#include "engine/prefs.h"

namespace engine {

namespace {
// Marks a database as ours ("EMBL"), so a foreign SQLite file is refused rather than altered.
constexpr std::int32_t kApplicationId = 0x454D424C;
constexpr std::int32_t kSchemaVersion = 1;

class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { sqlite3_close_v2(db_); }

    sqlite3* get() const { return db_; }
    sqlite3** out() { return &db_; }
    std::string message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement_); }

    bool prepare(sqlite3* db, const char* sql) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        return sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs a query that returns one integer (a pragma, a count).
std::optional<std::int64_t> query_int(sqlite3* db, const char* sql) {
    Statement statement;
    if (!statement.prepare(db, sql)) return std::nullopt;
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return std::nullopt;
    return sqlite3_column_int64(statement.get(), 0);
}

class SqlitePrefs final : public Prefs {
public:
    SqlitePrefs(std::filesystem::path path, std::unique_ptr<Database> db, std::map<std::string, std::int32_t, std::less<>> values)
        : path_(std::move(path)), db_(std::move(db)), values_(std::move(values)) {}

    Status prepare() {
        if (!upsert_.prepare(db_->get(),
                             "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                             "ON CONFLICT(key) DO UPDATE SET value = excluded.value")) {
            return Error{"cannot open saved preferences " + path_.string() + ": " + db_->message()};
        }
        return {};
    }

    std::int32_t get_int(std::string_view key) const override {
        auto found = values_.find(key);
        return found == values_.end() ? 0 : found->second;
    }

    void set_int(std::string_view key, std::int32_t value) override {
        auto found = values_.find(key);
        if (found != values_.end() && found->second == value) return;
        if (found == values_.end()) found = values_.emplace(std::string(key), value).first;
        else found->second = value;
        dirty_.insert(found->first);
    }

    Status commit() override {
        if (dirty_.empty()) return {};
        sqlite3* db = db_->get();
        if (!execute(db, "BEGIN IMMEDIATE")) return failure();
        for (const std::string& key : dirty_) {
            sqlite3_stmt* upsert = upsert_.get();
            sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(upsert, 2, values_.find(key)->second);
            const int step = sqlite3_step(upsert);
            sqlite3_reset(upsert);
            sqlite3_clear_bindings(upsert);
            if (step != SQLITE_DONE) {
                Status status = failure();
                execute(db, "ROLLBACK");
                return status;
            }
        }
        if (!execute(db, "COMMIT")) {
            Status status = failure();
            execute(db, "ROLLBACK");
            return status;
        }
        // Only a commit that went through forgets the changes: a failed one is tried again.
        dirty_.clear();
        return {};
    }

private:
    Status failure() const { return Error{"cannot save preferences " + path_.string() + ": " + db_->message()}; }

    std::filesystem::path path_;
    std::unique_ptr<Database> db_;
    std::map<std::string, std::int32_t, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;
    Statement upsert_;
};

// Checks that the open database is a store of ours, making the table when the file is new.
// Nothing is written to a file that is not empty and not ours.
std::optional<std::string> check_or_create(sqlite3* db) {
    const auto application_id = query_int(db, "PRAGMA application_id");
    if (!application_id) return sqlite3_errmsg(db);
    const auto objects = query_int(db, "SELECT count(*) FROM sqlite_master");
    if (!objects) return sqlite3_errmsg(db);

    if (*application_id == 0 && *objects == 0) {
        const std::string create = "BEGIN IMMEDIATE;"
                                   "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL"
                                   " CHECK (value BETWEEN -2147483648 AND 2147483647));"
                                   "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
                                   "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";"
                                   "COMMIT;";
        if (!execute(db, create.c_str())) {
            std::string message = sqlite3_errmsg(db);
            execute(db, "ROLLBACK");
            return message;
        }
        return std::nullopt;
    }
    if (*application_id != kApplicationId) return "not a saved preferences file of this game";
    const auto version = query_int(db, "PRAGMA user_version");
    if (!version) return sqlite3_errmsg(db);
    if (*version != kSchemaVersion) return "saved by another version of the game (format " + std::to_string(*version) + ")";
    // A damaged page would otherwise show up later as lost progress.
    Statement check;
    if (!check.prepare(db, "PRAGMA quick_check") || sqlite3_step(check.get()) != SQLITE_ROW) return sqlite3_errmsg(db);
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!verdict || std::string_view(verdict) != "ok") return "the file is damaged";
    return std::nullopt;
}
} // namespace

Result<std::unique_ptr<Prefs>> try_open_sqlite_prefs(const std::filesystem::path& path) {
    auto refuse = [&](const std::string& reason) -> Result<std::unique_ptr<Prefs>> {
        return Error{"cannot open saved preferences " + path.string() + ": " + reason};
    };
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) return refuse("cannot create its folder: " + error.message());
    }

    auto db = std::make_unique<Database>();
    const int opened = sqlite3_open_v2(path.string().c_str(), db->out(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) return refuse(db->message());
    sqlite3_extended_result_codes(db->get(), 1);

    if (auto problem = check_or_create(db->get())) return refuse(*problem);
    // WAL: a commit is one append to the log, and a crash at any point leaves either the old
    // or the new values, never a broken file. NORMAL syncing is enough for that guarantee.
    if (!execute(db->get(), "PRAGMA journal_mode = WAL") || !execute(db->get(), "PRAGMA synchronous = NORMAL")) {
        return refuse(db->message());
    }

    std::map<std::string, std::int32_t, std::less<>> values;
    {
        Statement all;
        if (!all.prepare(db->get(), "SELECT key, value FROM prefs")) return refuse(db->message());
        int step;
        while ((step = sqlite3_step(all.get())) == SQLITE_ROW) {
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(all.get(), 0));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(all.get(), 0));
            if (key) values.insert_or_assign(std::string(key, length), sqlite3_column_int(all.get(), 1));
        }
        if (step != SQLITE_DONE) return refuse(db->message());
    }

    auto prefs = std::make_unique<SqlitePrefs>(path, std::move(db), std::move(values));
    if (Status ready = prefs->prepare(); !ready) return Error{ready.error()};
    return std::unique_ptr<Prefs>(std::move(prefs));
}

} // namespace engine
