// The saved preferences on disk: one SQLite table of integers, loaded whole at open and
// written back key by key when something changed.
//
// One store is one game: the connection runs in SQLite's EXCLUSIVE locking mode and takes the
// write lock when it opens, so it holds the file for its whole life and a second game is refused
// at once. Set before the first access, that mode also keeps the WAL index in the process's own
// memory: there is no "-shm" file, which on a full disk could not be made and stopped the game at
// launch though its progress could be read. (An advisory lock file would have said the same about
// other games, but not kept other programs from writing between our commits, and it would be one
// more file to leave behind.)
#include <cerrno>
#include <chrono>
#include <iterator>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// At launch a lock held by another program may clear: wait this long before saying the store is
// in use. During play a commit never waits (the frame goes on; the next commit tries again).
constexpr int kLaunchWaitMilliseconds = 1000;
// Before the game closes: each try waits for a lock, and a full disk is tried a few times.
constexpr int kExitWaitMilliseconds = 1000;
constexpr int kExitTries = 3;
constexpr std::chrono::milliseconds kExitPause{200};

using Values = std::map<std::string, std::int32_t, std::less<>>;

// A failure to set the store up: `fatal` ones refuse the store; the others (a full disk, a
// failed write) leave it readable, to be set up again by a later commit.
struct SetupFailure {
    std::string message;
    bool fatal = true;
};

bool cannot_write(int code) { return sqlite::is_disk_full(code) || sqlite::is_io_error(code); }

struct SqlFailure {
    std::string message;
    int code = 0;   // the extended result code, taken before the rollback clears it
};

// Runs `sql` and the new format number as one transaction.
std::optional<SqlFailure> run_in_transaction(sqlite::Database& db, const std::string& sql, std::int64_t format) {
    const std::string script =
        "BEGIN IMMEDIATE;" + sql + "PRAGMA user_version = " + std::to_string(format) + ";COMMIT;";
    if (Status done = db.execute(script.c_str()); !done) {
        SqlFailure failure{done.error(), db.error_code()};
        (void)db.execute("ROLLBACK");
        return failure;
    }
    return std::nullopt;
}

// The file's identity, to notice when the store is deleted or replaced under the game.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileId{status.st_dev, status.st_ino};
}

// The store is the player's own, and its device file beside it is the login secret: neither is
// readable by other users. A new store is made 0600 before SQLite opens it, and SQLite gives its
// -wal and -journal files the mode of the store; a store made by an older game is tightened.
std::optional<std::string> keep_private(const std::filesystem::path& path) {
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made >= 0) {
        ::close(made);
        return std::nullopt;
    }
    if (errno != EEXIST) return "cannot create it: " + std::error_code(errno, std::generic_category()).message();
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const std::filesystem::path file = path.string() + suffix;
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 && (status.st_mode & 077) != 0) {
            (void)::chmod(file.c_str(), status.st_mode & 0700);
        }
    }
    return std::nullopt;
}

// The schema of a store of ours holds the table "prefs" and nothing else but its key's index
// (format 1): a trigger or a view planted in the file would run SQL of its own on the next save.
constexpr const char* kForeignSchema =
    "SELECT type, name FROM sqlite_master WHERE NOT ((type = 'table' AND name = 'prefs') OR"
    " (type = 'index' AND name = 'sqlite_autoindex_prefs_1' AND tbl_name = 'prefs' AND sql IS NULL))"
    " ORDER BY rowid LIMIT 1";

class SqlitePrefs final : public Prefs {
public:
    explicit SqlitePrefs(std::filesystem::path path) : path_(std::move(path)) {}

    // At launch: refusals are errors; a store that can be read but not set up for writing opens.
    Status open() {
        wait_milliseconds_ = kLaunchWaitMilliseconds;
        if (auto failure = connect()) {
            if (failure->fatal)
                return Error{"cannot open saved preferences " + path_.string() + ": " + failure->message};
            pending_ = failure->message;
        }
        auto loaded = load_values();
        if (!loaded) return Error{"cannot open saved preferences " + path_.string() + ": " + loaded.error()};
        values_ = loaded.release();
        wait_milliseconds_ = 0;
        db_.set_busy_timeout(0);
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
        if (id_ && file_id(path_) != id_) {
            notices_.push_back("the saved preferences " + path_.string() +
                               " were deleted or replaced while the game ran; all the progress is written to a new "
                               "store there");
            forget_file();
        }
        // Nothing written, nothing to do: not even a transaction is opened.
        if (dirty_.empty() && !write_all_ && ready()) return {};
        if (!db_.get()) {
            if (auto failure = connect()) return cannot_save(failure->message);
        } else if (pending_) {
            if (auto failure = set_up()) return cannot_save(failure->message);
        }
        pending_.reset();
        return write();
    }

    Status commit_before_exit() override {
        wait_milliseconds_ = kExitWaitMilliseconds;
        if (db_.get()) db_.set_busy_timeout(kExitWaitMilliseconds);
        Status status;
        for (int attempt = 0; attempt < kExitTries; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kExitPause);
            status = commit();
            if (status) return status;
        }
        const std::size_t lost = write_all_ ? values_.size() : dirty_.size();
        return Error{"cannot save progress to " + path_.string() + " before the game closes: " + last_reason_ + "; " +
                     std::to_string(lost) + " unsaved value" + (lost == 1 ? " is" : "s are") + " lost"};
    }

    std::vector<std::string> take_notices() override { return std::exchange(notices_, {}); }

private:
    bool ready() const { return db_.get() && !pending_; }

    Status cannot_save(const std::string& why) {
        last_reason_ = why;
        return Error{"progress cannot be saved yet to " + path_.string() + ": " + why +
                     " (the game plays on and tries again)"};
    }

    // Drops the connection to a file that is gone; the next commit makes a new store and writes
    // every value into it.
    void forget_file() {
        upsert_ = {};
        db_ = {};
        id_.reset();
        pending_.reset();
        write_all_ = true;
    }

    // Opens the file, takes the store for this game and sets it up.
    std::optional<SetupFailure> connect() {
        if (path_.has_parent_path()) {
            std::error_code error;
            std::filesystem::create_directories(path_.parent_path(), error);
            if (error) return SetupFailure{"cannot create its folder: " + error.message()};
        }
        if (auto failure = keep_private(path_)) return SetupFailure{*failure};
        auto opened = sqlite::Database::try_open(path_, sqlite::OpenMode::ReadWriteCreate);
        if (!opened) return SetupFailure{opened.error()};
        db_ = opened.release();
        db_.set_busy_timeout(wait_milliseconds_);
        // SQL that the file's schema holds (a trigger's body, a view) may not call functions with
        // side effects; with the check below, nothing of the file's own runs at all.
        if (!db_.execute("PRAGMA trusted_schema = OFF")) return drop(SetupFailure{db_.message()});
        // No file access yet: the mode holds from the first one on.
        if (!db_.execute("PRAGMA locking_mode = EXCLUSIVE")) return drop(SetupFailure{db_.message()});
        std::error_code error;
        // An empty file takes its lock with the first write that makes the table.
        if (std::filesystem::file_size(path_, error) > 0 || error) {
            if (!db_.execute("BEGIN EXCLUSIVE") || !db_.execute("COMMIT")) {
                const bool busy = sqlite::is_busy(db_.error_code());
                (void)db_.execute("ROLLBACK");
                if (busy) return drop(SetupFailure{in_use()});
                return drop(SetupFailure{db_.message()});
            }
        }
        id_ = file_id(path_);
        auto failure = set_up();
        if (failure && failure->fatal) return drop(std::move(*failure));
        if (failure) pending_ = failure->message;
        return failure;
    }

    std::optional<SetupFailure> drop(SetupFailure failure) {
        upsert_ = {};
        db_ = {};
        id_.reset();
        return failure;
    }

    std::string in_use() const {
        return "another game or program is using it (one store is one game: close the other window or console first)";
    }

    // Makes, checks or upgrades the table, then switches to the WAL journal. A write that fails
    // for want of space leaves a store that can still be read.
    std::optional<SetupFailure> set_up() {
        if (auto failure = check_or_create()) return failure;
        // WAL: a commit is one append to the log, and a crash at any point leaves either the old
        // or the new values, never a broken file. NORMAL syncing is enough for that guarantee.
        if (!db_.execute("PRAGMA journal_mode = WAL") || !db_.execute("PRAGMA synchronous = NORMAL"))
            return SetupFailure{db_.message(), !cannot_write(db_.error_code())};
        auto upsert = db_.try_prepare(
            "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        if (!upsert) return SetupFailure{upsert.error()};
        upsert_ = upsert.release();
        return std::nullopt;
    }

    // Checks that the open database is a store of ours, making the table when the file is new
    // and upgrading a store of an older format. Nothing is written to a file that is not empty
    // and not ours, nor to a store of a newer format than this game knows.
    std::optional<SetupFailure> check_or_create() {
        const auto application_id = db_.query_int("PRAGMA application_id");
        if (!application_id) return read_failure();
        const auto objects = db_.query_int("SELECT count(*) FROM sqlite_master");
        if (!objects) return read_failure();

        if (*application_id == 0 && *objects == 0) {
            if (auto problem = run_in_transaction(
                    db_,
                    std::string(kCreateCurrent) + "PRAGMA application_id = " + std::to_string(kApplicationId) + ";",
                    kFormat)) {
                return write_failure(problem->message, problem->code);
            }
            return std::nullopt;
        }
        if (*application_id != kApplicationId) return SetupFailure{"not a saved preferences file of this game"};
        const auto format = db_.query_int("PRAGMA user_version");
        if (!format) return read_failure();
        if (*format > kFormat) {
            return SetupFailure{"saved by a newer version of the game (format " + std::to_string(*format) +
                                "; this game reads up to " + std::to_string(kFormat) +
                                "); update the game to play on with it"};
        }
        if (*format < 1)
            return SetupFailure{"not a saved preferences file of this game (format " + std::to_string(*format) + ")"};
        {
            auto foreign = db_.try_prepare(kForeignSchema);
            if (!foreign) return read_failure();
            const sqlite::Step step = foreign.value().step();
            if (step == sqlite::Step::Row) {
                const std::string type = foreign.value().column_text(0);
                return SetupFailure{"it holds " + std::string(type == "index" ? "an " : "a ") + type + " \"" +
                                    foreign.value().column_text(1) +
                                    "\" that the game never made (it could run SQL of its own when progress is "
                                    "saved); the file is left as it is"};
            }
            if (step != sqlite::Step::Done) return read_failure();
        }
        {
            // A damaged page would otherwise show up later as lost progress; check before upgrading.
            auto check = db_.try_prepare("PRAGMA quick_check");
            if (!check || check.value().step() != sqlite::Step::Row) return read_failure();
            if (check.value().column_text(0) != "ok") return SetupFailure{"the file is damaged"};
        }
        for (std::int64_t from = *format; from < kFormat; ++from) {
            if (auto problem = run_in_transaction(db_, kUpgrades[from - 1], from + 1))
                return write_failure("cannot upgrade it from format " + std::to_string(from) + ": " + problem->message,
                                     problem->code);
        }
        return std::nullopt;
    }

    SetupFailure read_failure() const {
        if (sqlite::is_busy(db_.error_code())) return SetupFailure{in_use()};
        return SetupFailure{db_.message()};
    }
    SetupFailure write_failure(const std::string& message, int code) const {
        if (sqlite::is_busy(code)) return SetupFailure{in_use()};
        return SetupFailure{message, !cannot_write(code)};
    }

    // Every value of the store; a store whose table could not be made yet has none. Every
    // format so far keeps (key, value) in the table "prefs", so a store that could not be
    // upgraded yet is read all the same.
    Result<Values> load_values() {
        Values values;
        if (!db_.get()) return values;
        const auto tables = db_.query_int("SELECT count(*) FROM sqlite_master WHERE name = 'prefs'");
        if (!tables) return Error{db_.message()};
        if (*tables == 0) return values;
        auto all = db_.try_prepare("SELECT key, value FROM prefs");
        if (!all) return Error{all.error()};
        sqlite::Step step;
        while ((step = all.value().step()) == sqlite::Step::Row) {
            values.insert_or_assign(all.value().column_text(0), static_cast<std::int32_t>(all.value().column_int64(1)));
        }
        if (step != sqlite::Step::Done) return Error{db_.message()};
        return values;
    }

    // Writes the changed values; on a full disk, once more after folding the WAL back into the
    // store, which gives the WAL's space back.
    Status write() {
        Status written = write_once();
        if (written || !cannot_write(last_code_)) return written;
        if (!db_.execute("PRAGMA wal_checkpoint(TRUNCATE)")) return written;
        return write_once();
    }

    // Writes the changed values (every value, into a new store) in one transaction.
    Status write_once() {
        if (!db_.execute("BEGIN IMMEDIATE")) return failed_write();
        auto put = [&](const std::string& key, std::int32_t value) {
            upsert_.bind(1, key).bind(2, std::int64_t{value});
            const sqlite::Step step = upsert_.step();
            upsert_.reset();
            return step == sqlite::Step::Done;
        };
        bool written = true;
        if (write_all_) {
            for (const auto& [key, value] : values_) written = written && put(key, value);
        } else {
            for (const std::string& key : dirty_) written = written && put(key, values_.find(key)->second);
        }
        if (!written || !db_.execute("COMMIT")) {
            Status status = failed_write();
            (void)db_.execute("ROLLBACK");
            return status;
        }
        // Only a commit that went through forgets the changes: a failed one is tried again.
        dirty_.clear();
        write_all_ = false;
        return {};
    }

    Status failed_write() {
        last_code_ = db_.error_code();
        return cannot_save(db_.message());
    }

    std::filesystem::path path_;
    sqlite::Database db_;
    sqlite::Statement upsert_;
    std::optional<FileId> id_;             // the file the connection holds
    std::optional<std::string> pending_;   // why the store is not set up for writing yet
    bool write_all_ = false;               // the file lacks values: write every one
    int wait_milliseconds_ = 0;
    Values values_;
    std::set<std::string, std::less<>> dirty_;
    std::vector<std::string> notices_;
    std::string last_reason_;   // why the last commit could not save
    int last_code_ = 0;         // the result code of the last failed write
};

}   // namespace

Result<std::unique_ptr<Prefs>> try_open_sqlite_prefs(const std::filesystem::path& path) {
    auto prefs = std::make_unique<SqlitePrefs>(path);
    if (Status opened = prefs->open(); !opened) return Error{opened.error()};
    return std::unique_ptr<Prefs>(std::move(prefs));
}

}   // namespace engine
