// The saved preferences on disk: one SQLite table of integers, loaded whole at open and
// written back key by key when something changed.
#include <iterator>
#include <optional>
#include <set>
#include <system_error>

#include "engine/prefs.h"
#include "engine/sqlite.h"

namespace engine {

namespace {
// Marks a database as ours ("EMBL"), so a foreign SQLite file is refused rather than altered.
constexpr std::int32_t kApplicationId = 0x454D424C;

// The store's format, kept in SQLite's user_version. Each entry of kUpgrades takes a store of
// format N (its index + 1) to format N + 1; a store is upgraded step by step, in place, in one
// transaction, so it is either wholly at the old format or wholly at the new one.
//   1: prefs(key, value) as a rowid table.
//   2: the same table WITHOUT ROWID: a key is looked up and written in one b-tree.
constexpr const char* kUpgrades[] = {
    "CREATE TABLE prefs_format2(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL"
    " CHECK (value BETWEEN -2147483648 AND 2147483647)) WITHOUT ROWID;"
    "INSERT INTO prefs_format2(key, value) SELECT key, value FROM prefs;"
    "DROP TABLE prefs;"
    "ALTER TABLE prefs_format2 RENAME TO prefs;",
};
constexpr std::int64_t kFormat = std::size(kUpgrades) + 1;

constexpr const char* kCreateCurrent =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL"
    " CHECK (value BETWEEN -2147483648 AND 2147483647)) WITHOUT ROWID;";

using Values = std::map<std::string, std::int32_t, std::less<>>;

class SqlitePrefs final : public Prefs {
public:
    SqlitePrefs(std::filesystem::path path, sqlite::Database db, Values values)
        : path_(std::move(path)), db_(std::move(db)), values_(std::move(values)) {}

    Status prepare() {
        auto upsert = db_.try_prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        if (!upsert) return Error{"cannot open saved preferences " + path_.string() + ": " + upsert.error()};
        upsert_ = upsert.release();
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
        // Nothing written, nothing to do: not even a transaction is opened.
        if (dirty_.empty()) return {};
        if (!db_.execute("BEGIN IMMEDIATE")) return failure();
        for (const std::string& key : dirty_) {
            upsert_.bind(1, key).bind(2, std::int64_t{values_.find(key)->second});
            const sqlite::Step step = upsert_.step();
            upsert_.reset();
            if (step != sqlite::Step::Done) {
                Status status = failure();
                (void)db_.execute("ROLLBACK");
                return status;
            }
        }
        if (!db_.execute("COMMIT")) {
            Status status = failure();
            (void)db_.execute("ROLLBACK");
            return status;
        }
        // Only a commit that went through forgets the changes: a failed one is tried again.
        dirty_.clear();
        return {};
    }

private:
    Status failure() const { return Error{"cannot save preferences " + path_.string() + ": " + db_.message()}; }

    std::filesystem::path path_;
    sqlite::Database db_;
    Values values_;
    std::set<std::string, std::less<>> dirty_;
    sqlite::Statement upsert_;
};

// Runs `sql` and the new format number as one transaction.
std::optional<std::string> run_in_transaction(sqlite::Database& db, const std::string& sql, std::int64_t format) {
    const std::string script = "BEGIN IMMEDIATE;" + sql + "PRAGMA user_version = " + std::to_string(format) + ";COMMIT;";
    if (Status done = db.execute(script.c_str()); !done) {
        (void)db.execute("ROLLBACK");
        return done.error();
    }
    return std::nullopt;
}

// Checks that the open database is a store of ours, making the table when the file is new
// and upgrading a store of an older format. Nothing is written to a file that is not empty and
// not ours, nor to a store of a newer format than this game knows.
std::optional<std::string> check_or_create(sqlite::Database& db) {
    const auto application_id = db.query_int("PRAGMA application_id");
    if (!application_id) return db.message();
    const auto objects = db.query_int("SELECT count(*) FROM sqlite_master");
    if (!objects) return db.message();

    if (*application_id == 0 && *objects == 0) {
        return run_in_transaction(db, std::string(kCreateCurrent) + "PRAGMA application_id = " +
                                          std::to_string(kApplicationId) + ";",
                                  kFormat);
    }
    if (*application_id != kApplicationId) return "not a saved preferences file of this game";
    const auto format = db.query_int("PRAGMA user_version");
    if (!format) return db.message();
    if (*format > kFormat) {
        return "saved by a newer version of the game (format " + std::to_string(*format) + "; this game reads up to " +
               std::to_string(kFormat) + "); update the game to play on with it";
    }
    if (*format < 1) return "not a saved preferences file of this game (format " + std::to_string(*format) + ")";
    {
        // A damaged page would otherwise show up later as lost progress; check before upgrading.
        auto check = db.try_prepare("PRAGMA quick_check");
        if (!check || check.value().step() != sqlite::Step::Row) return db.message();
        if (check.value().column_text(0) != "ok") return "the file is damaged";
    }
    for (std::int64_t from = *format; from < kFormat; ++from) {
        if (auto problem = run_in_transaction(db, kUpgrades[from - 1], from + 1)) {
            return "cannot upgrade it from format " + std::to_string(from) + ": " + *problem;
        }
    }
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

    auto opened = sqlite::Database::try_open(path, sqlite::OpenMode::ReadWriteCreate);
    if (!opened) return refuse(opened.error());
    sqlite::Database db = opened.release();

    if (auto problem = check_or_create(db)) return refuse(*problem);
    // WAL: a commit is one append to the log, and a crash at any point leaves either the old
    // or the new values, never a broken file. NORMAL syncing is enough for that guarantee.
    if (!db.execute("PRAGMA journal_mode = WAL") || !db.execute("PRAGMA synchronous = NORMAL")) {
        return refuse(db.message());
    }

    Values values;
    {
        auto all = db.try_prepare("SELECT key, value FROM prefs");
        if (!all) return refuse(all.error());
        sqlite::Step step;
        while ((step = all.value().step()) == sqlite::Step::Row) {
            values.insert_or_assign(all.value().column_text(0), static_cast<std::int32_t>(all.value().column_int64(1)));
        }
        if (step != sqlite::Step::Done) return refuse(db.message());
    }

    auto prefs = std::make_unique<SqlitePrefs>(path, std::move(db), std::move(values));
    if (Status ready = prefs->prepare(); !ready) return Error{ready.error()};
    return std::unique_ptr<Prefs>(std::move(prefs));
}

} // namespace engine
