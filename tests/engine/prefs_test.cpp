// The saved preferences: the SQLite store on disk and the in-memory one.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/prefs.h"

namespace {

namespace fs = std::filesystem;

// Binary mode and stream buffer iterators keep each byte as it is, white space included, so two
// results can be compared as whole files.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Each test gets a new folder of its own, which is removed afterwards with whatever the store left
// in it.
struct PrefsTest : ::testing::Test {
    fs::path folder;
    fs::path store;

    void SetUp() override {
        // mkdtemp writes the name it chose over the six X characters, so it needs a string it may
        // change, and the folder is read from that string afterwards.
        std::string pattern = (fs::temp_directory_path() / "emblem-prefs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The two folders above the file do not exist yet, so opening the store has to create
        // them.
        store = folder / "saves" / "deeper" / "prefs.db";
    }
    void TearDown() override { fs::remove_all(folder); }

    // A failure to open is recorded with its message and gives null, so a caller must assert on
    // the result before using it.
    std::unique_ptr<engine::Prefs> open() {
        auto opened = engine::try_open_sqlite_prefs(store);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        return opened.ok() ? opened.release() : nullptr;
    }
};

TEST_F(PrefsTest, CommittedValuesAreThereWhenTheFileIsOpenedAgain) {
    const std::pair<std::string, std::int32_t> values[] = {
        {"nivActu", 3},
        {"lowest", std::numeric_limits<std::int32_t>::min()},
        {"highest", std::numeric_limits<std::int32_t>::max()},
        {"it's; DROP TABLE prefs; --", 7},   // keys travel as bound parameters, never as SQL
        {"changed twice", 2},
    };
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        // This key is committed with 1 here and with 2 below, so reading 2 later shows that a
        // commit replaces a value saved before.
        prefs->set_int("changed twice", 1);
        ASSERT_TRUE(prefs->commit().ok());
        for (const auto& [key, value] : values) prefs->set_int(key, value);
        EXPECT_EQ(prefs->get_int("nivActu"), 3) << "a write reads back before any commit";
        const engine::Status committed = prefs->commit();
        ASSERT_TRUE(committed.ok()) << committed.error();
    }
    // The block above has closed the first store by now. It must, because a store that is still
    // open refuses a second opening.
    auto again = open();
    ASSERT_TRUE(again);
    for (const auto& [key, value] : values) EXPECT_EQ(again->get_int(key), value) << key;
    // An absent key reads as 0 and is not an error.
    EXPECT_EQ(again->get_int("never written"), 0);
}

TEST_F(PrefsTest, WritesThatWereNeverCommittedAreNotSaved) {
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        prefs->set_int("kept", 1);
        ASSERT_TRUE(prefs->commit().ok());
        // Closing the store at the end of this block must not save the value by itself.
        prefs->set_int("lost", 2);
    }
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_int("kept"), 1);
    EXPECT_EQ(again->get_int("lost"), 0);
}

TEST_F(PrefsTest, ACommitWithNothingChangedSucceedsAndLeavesTheValues) {
    auto prefs = open();
    ASSERT_TRUE(prefs);
    // Nothing has been set yet in this new store, and the commit must still succeed.
    EXPECT_TRUE(prefs->commit().ok());
    prefs->set_int("a", 5);
    ASSERT_TRUE(prefs->commit().ok());
    EXPECT_TRUE(prefs->commit().ok());
    EXPECT_EQ(prefs->get_int("a"), 5);
}

// Makes a valid SQLite database that belongs to some other program, and returns its bytes for
// comparison after the refusal.
std::string foreign_database(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.string().c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('mine');", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return read_bytes(file);
}

TEST_F(PrefsTest, AFileThatIsNotOurStoreIsRefusedByNameAndLeftUnchanged) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(1);
    std::string noise(4096, '\0');
    for (char& byte : noise) byte = static_cast<char>(random());
    std::string broken_header = "SQLite format 3";
    // The signature of an SQLite file ends with a zero byte. It is added separately because a
    // string made from a literal stops at the first zero.
    broken_header.push_back('\0');
    broken_header += std::string(200, '\x7f');

    struct Case {
        const char* what;
        std::string bytes;   // empty: made by foreign_database
    };
    const Case cases[] = {{"a short text", "hello, not a database"},
                          {"random bytes", noise},
                          {"a broken header", broken_header},
                          {"another program's SQLite database", ""}};
    fs::create_directories(store.parent_path());
    for (const Case& c : cases) {
        // The file of the case before has to go first, or foreign_database would open it instead
        // of making a new one.
        fs::remove(store);
        const std::string before = c.bytes.empty() ? foreign_database(store) : c.bytes;
        if (!c.bytes.empty()) write_bytes(store, c.bytes);

        auto opened = engine::try_open_sqlite_prefs(store);

        ASSERT_FALSE(opened.ok()) << c.what;
        EXPECT_EQ(opened.error().rfind("cannot open saved preferences " + store.string() + ": ", 0), 0u)
            << c.what << ": " << opened.error();
        EXPECT_EQ(read_bytes(store), before) << c.what;
        // Counts the entries of the folder: 1 is the store alone.
        EXPECT_EQ(std::distance(fs::directory_iterator(store.parent_path()), fs::directory_iterator()), 1)
            << c.what << ": no journal or other file left beside it";
    }
}

TEST_F(PrefsTest, ADamagedStoreOfOursIsRefusedAndLeftUnchanged) {
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        // Five hundred keys make the file long enough for a page in its middle to be damaged.
        for (int i = 0; i < 500; ++i) prefs->set_int("key number " + std::to_string(i), i);
        ASSERT_TRUE(prefs->commit().ok());
    }
    std::string bytes = read_bytes(store);
    // The file must be longer than 16384 bytes, because the next line writes up to there and would
    // otherwise run past the end of the string.
    ASSERT_GT(bytes.size(), 4u * 4096) << "the store should span several pages";
    // Overwrites bytes 12288 to 16383. The file's header is untouched, so the store still looks
    // like ours from its first bytes and the damage has to be found further in.
    std::fill(bytes.begin() + 3 * 4096, bytes.begin() + 4 * 4096, '\x55');   // one whole page
    write_bytes(store, bytes);

    auto opened = engine::try_open_sqlite_prefs(store);

    // The damage must be found on opening, before a value from the broken page can reach the game.
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().rfind("cannot open saved preferences " + store.string() + ": ", 0), 0u) << opened.error();
    EXPECT_EQ(read_bytes(store), bytes);
}

// While it lives, no file of this process can grow past `bytes`: the store sees a full disk.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 0) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
        const rlimit limit{bytes, saved_.rlim_max};
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the
        // destructor raise the soft one again without special rights.
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Room comes back at the end of the scope, so the braces in a test decide which calls see the
    // full disk.
    ~FullDisk() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// SQLite keeps its write-ahead log beside the database, under the same name with this ending.
fs::path wal_of(const fs::path& store) { return fs::path(store.string() + "-wal"); }

TEST_F(PrefsTest, OneStoreIsOneGameTheSecondIsRefusedUntilTheFirstCloses) {
    auto first = open();
    ASSERT_TRUE(first);
    first->set_int("LogosFindCountTotal", 3);
    ASSERT_TRUE(first->commit().ok());

    // Before, both opened and each kept totals of its own.
    auto second = engine::try_open_sqlite_prefs(store);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "cannot open saved preferences " + store.string() +
                                  ": another game or program is using it (one store is one game: close the other "
                                  "window or console first)");
    sqlite3* other = nullptr;
    // Opening succeeds even though the store is in use, since SQLite takes no lock until the first
    // statement. The lock shows when the transaction below asks to write.
    ASSERT_EQ(sqlite3_open(store.string().c_str(), &other), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
        << "no other program writes between the game's commits";
    sqlite3_close(other);
    first->set_int("LogosFindCountTotal", 4);
    // The two attempts to get in must not have cost the first game its hold on the store.
    EXPECT_TRUE(first->commit().ok());
    EXPECT_FALSE(fs::exists(store.string() + "-shm")) << "the WAL index lives in the game's memory";

    // Closing the first store gives up its lock, and the same file can then be opened again.
    first.reset();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_int("LogosFindCountTotal"), 4);
}

TEST_F(PrefsTest, AFullDiskAtLaunchOpensWithTheSavedProgressAndSavesOnceThereIsRoom) {
    struct Case {
        const char* what;
        bool first_format;
    };
    // Both kinds of store hold LogosFindCountTotal = 3, one through the fixture and one through
    // the commit below, so the same checks serve for both.
    for (const Case& c : {Case{"a store of this format", false}, Case{"a store that needs its upgrade", true}}) {
        fs::remove_all(store.parent_path());
        fs::create_directories(store.parent_path());
        if (c.first_format) {
            fs::copy_file(fs::path(EMBLEM_TEST_FIXTURES) / "prefs-format1.sqlite", store);
        } else {
            auto prefs = open();
            ASSERT_TRUE(prefs);
            prefs->set_int("LogosFindCountTotal", 3);
            ASSERT_TRUE(prefs->commit().ok());
        }
        {
            // Declared outside the scope of the full disk, so the same open store lives on when
            // room comes back.
            std::unique_ptr<engine::Prefs> prefs;
            {
                FullDisk full;
                auto opened = engine::try_open_sqlite_prefs(store);   // before: "disk I/O error"
                ASSERT_TRUE(opened.ok()) << c.what << ": " << opened.error();
                prefs = opened.release();
                EXPECT_EQ(prefs->get_int("LogosFindCountTotal"), 3) << c.what;
                prefs->set_int("isLogoniv3lock7", 1);
                const engine::Status blocked = prefs->commit();
                ASSERT_FALSE(blocked.ok()) << c.what;
                EXPECT_EQ(blocked.error().rfind("progress cannot be saved yet to " + store.string() + ": ", 0), 0u)
                    << blocked.error();
                // A second commit must fail as well. Success here would mean that the waiting
                // value had been dropped after the first attempt.
                EXPECT_FALSE(prefs->commit().ok()) << "it keeps trying";
            }
            // Nothing is set again before this commit, so the value can only come from what the
            // store kept since the blocked attempts.
            const engine::Status saved = prefs->commit();
            ASSERT_TRUE(saved.ok()) << c.what << ": " << saved.error();
        }
        // Reads from the file through a new store, so the values no longer come from the memory of
        // the one that wrote them.
        auto again = open();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->get_int("LogosFindCountTotal"), 3) << c.what;
        EXPECT_EQ(again->get_int("isLogoniv3lock7"), 1) << c.what;
    }
}

TEST_F(PrefsTest, ACommitWithNothingChangedWritesNothing) {
    auto prefs = open();
    ASSERT_TRUE(prefs);
    prefs->set_int("a", 1);
    ASSERT_TRUE(prefs->commit().ok());
    // Both files are compared because a commit may reach the log alone and leave the main file as
    // it was.
    const std::string store_bytes = read_bytes(store), wal_bytes = read_bytes(wal_of(store));

    prefs->set_int("a", 1);   // the value it already has: nothing changed
    // With a limit of 0 bytes an attempt to write to either file fails, so a successful commit
    // shows that none was made.
    FullDisk full;
    const engine::Status nothing = prefs->commit();

    EXPECT_TRUE(nothing.ok()) << nothing.error();
    EXPECT_EQ(read_bytes(store), store_bytes);
    EXPECT_EQ(read_bytes(wal_of(store)), wal_bytes);
}

TEST_F(PrefsTest, AStoreDeletedWhileTheGameRunsIsWrittenAnewWithAllTheProgress) {
    auto prefs = open();
    ASSERT_TRUE(prefs);
    for (int i = 0; i < 5; ++i) prefs->set_int("isLogoniv1lock" + std::to_string(i), 1);
    prefs->set_int("LogosFindCountTotal", 5);
    ASSERT_TRUE(prefs->commit().ok());
    // An ordinary first save gives no notice, so the one expected below comes from the deletion.
    EXPECT_TRUE(prefs->take_notices().empty());

    // On Linux a deleted file stays usable through the handle that is open on it. Writes would go
    // on succeeding and then vanish at exit, so the store has to notice that its path is gone.
    fs::remove_all(store.parent_path());   // the player (or a cleaner) deletes the game's folder
    prefs->set_int("isLogoniv1lock5", 1);
    prefs->set_int("LogosFindCountTotal", 6);
    ASSERT_TRUE(prefs->commit().ok());
    const auto notices = prefs->take_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(store.string() + " were deleted or replaced while the game ran"), std::string::npos)
        << notices[0];
    ASSERT_TRUE(prefs->commit().ok());
    // Taking the notices empties the list, and a later commit to the new file must not add the
    // same one again.
    EXPECT_TRUE(prefs->take_notices().empty()) << "said once";

    prefs.reset();
    auto again = open();
    ASSERT_TRUE(again);
    // Locks 0 to 4 were committed before the deletion and only lock 5 after it. Finding all six
    // shows that the new file received the whole set of values, not just the latest changes.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(again->get_int("isLogoniv1lock" + std::to_string(i)), 1) << i;
    EXPECT_EQ(again->get_int("LogosFindCountTotal"), 6);
}

TEST_F(PrefsTest, TheLastCommitBeforeExitTriesAgainAndSaysWhatIsLost) {
    auto prefs = open();
    ASSERT_TRUE(prefs);
    prefs->set_int("kept", 1);
    ASSERT_TRUE(prefs->commit().ok());
    {
        FullDisk full;
        // These two values are what the message below counts. "kept" was committed before the disk
        // was full and is not among the lost.
        prefs->set_int("isLogoniv1lock0", 1);
        prefs->set_int("LogosFindCountTotal", 1);
        const engine::Status last = prefs->commit_before_exit();
        ASSERT_FALSE(last.ok());
        EXPECT_EQ(last.error().rfind("cannot save progress to " + store.string() + " before the game closes: ", 0), 0u)
            << last.error();
        EXPECT_NE(last.error().find("; 2 unsaved values are lost"), std::string::npos) << last.error();
    }
    // The failed attempt reports the values as lost but still holds them, so a later try can save
    // them.
    EXPECT_TRUE(prefs->commit_before_exit().ok()) << "with room again, the same values go through";
    prefs.reset();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get_int("LogosFindCountTotal"), 1);
}

// The file of tests/engine/fixtures was saved by the first released format of the store.
fs::path first_format_fixture() { return fs::path(EMBLEM_TEST_FIXTURES) / "prefs-format1.sqlite"; }

// Reads the format number that the store keeps in SQLite's user_version, through a read-only
// connection of its own. It gives -1 when no row comes back. The tests call it while no store is
// open on the file.
std::int64_t user_version(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    const std::int64_t version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return version;
}

TEST_F(PrefsTest, AStoreOfTheFirstFormatIsUpgradedInPlaceWithEveryValue) {
    fs::create_directories(store.parent_path());
    fs::copy_file(first_format_fixture(), store);
    // Makes sure that the fixture really is of format 1; otherwise the test could pass without an
    // upgrade.
    ASSERT_EQ(user_version(store), 1);
    const std::pair<const char*, std::int32_t> saved[] = {
        {"LogosFindCountTotal", 3},
        {"isLogoniv1lock0", 1},
        {"isLogoniv1lock4", 1},
        {"isLogoniv2lock19", 1},
        {"LogosCountDeblockOnNiv0", 2},
        {"LogosCountDeblockOnNiv1", 1},
        {"Open1", 1},
        {"RefLangue", 2},
        {"OpenTime", 7200},
        {"lowest", std::numeric_limits<std::int32_t>::min()},
        {"highest", std::numeric_limits<std::int32_t>::max()},
    };
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        // The old values must be readable in the session that does the upgrade, before any commit.
        for (const auto& [key, value] : saved) EXPECT_EQ(prefs->get_int(key), value) << key;
        // A value written after the upgrade shows that the converted store also takes new saves.
        prefs->set_int("isLogoniv1lock5", 1);
        ASSERT_TRUE(prefs->commit().ok());
    }
    EXPECT_EQ(user_version(store), 2);
    auto again = open();
    ASSERT_TRUE(again);
    // The list is checked a second time from the file, which by now has the new format.
    for (const auto& [key, value] : saved) EXPECT_EQ(again->get_int(key), value) << key;
    EXPECT_EQ(again->get_int("isLogoniv1lock5"), 1);
}

// SQL planted in the store's schema would run on the next save (a trigger zeroing a found flag):
// a store holding anything but the game's own table is refused, and nothing in it runs.
TEST_F(PrefsTest, AStoreWithSqlPlantedInItsSchemaIsRefusedAndLeftUntouched) {
    struct Case {
        const char* planted;
        const char* named;
    };
    const Case cases[] = {
        {"CREATE TRIGGER zero AFTER UPDATE ON prefs BEGIN UPDATE prefs SET value = 0 WHERE key = 'found'; END",
         "a trigger \"zero\""},
        {"CREATE VIEW seen AS SELECT * FROM prefs", "a view \"seen\""},
        {"CREATE TABLE extra(x)", "a table \"extra\""},
        {"CREATE INDEX by_value ON prefs(value)", "an index \"by_value\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        // Each case starts from a new store, so the object planted before is gone and the message
        // can name only the present one.
        fs::remove_all(store.parent_path());
        {
            // The game itself makes the store first, so the planted object is the only thing that
            // sets it apart from a good one.
            auto prefs = open();
            ASSERT_TRUE(prefs);
            prefs->set_int("found", 1);
            ASSERT_TRUE(prefs->commit().ok());
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.string().c_str(), &db), SQLITE_OK);
        // Leaving the write-ahead log puts the content into the main file and removes the log, so
        // the bytes compared afterwards are the whole store.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.planted, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const std::string before = read_bytes(store);

        auto opened = engine::try_open_sqlite_prefs(store);

        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().rfind("cannot open saved preferences " + store.string() + ": ", 0), 0u)
            << opened.error();
        // The message has to give the kind of the object and its name, with the right article: "an
        // index" but "a table".
        EXPECT_NE(opened.error().find(std::string("it holds ") + c.named + " that the game never made"),
                  std::string::npos)
            << opened.error();
        EXPECT_EQ(read_bytes(store), before);
    }
}

// The store and the files SQLite makes beside it are the player's alone, whatever the umask; a
// store an older game made readable to all is tightened when it opens.
TEST_F(PrefsTest, TheStoreAndItsJournalAreReadableByTheirOwnerOnly) {
    // Under this umask a file created in the usual way gets 0666 less 022, which is 0644. Finding
    // 0600 therefore shows that the store sets the mode itself. The old umask is put back at the
    // end because it belongs to the whole process.
    const mode_t umask_before = ::umask(022);
    auto mode = [](const fs::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        // The mask keeps the permission bits and drops those that give the kind of file.
        return status.st_mode & 0777;
    };
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        prefs->set_int("kept", 1);
        ASSERT_TRUE(prefs->commit().ok());
        EXPECT_EQ(mode(store), 0600u);
        // The log is looked at while the store is still open, because SQLite normally removes it
        // when the last connection closes.
        ASSERT_TRUE(fs::exists(store.string() + "-wal"));
        EXPECT_EQ(mode(store.string() + "-wal"), 0600u);
    }
    // Opens the file to other readers while no store is using it, as an older game would have left
    // it.
    ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        EXPECT_EQ(mode(store), 0600u);
        EXPECT_EQ(prefs->get_int("kept"), 1);
    }
    ::umask(umask_before);
}

TEST_F(PrefsTest, AStoreOfANewerFormatIsRefusedAndLeftUntouched) {
    {
        auto prefs = open();
        ASSERT_TRUE(prefs);
        prefs->set_int("kept", 9);
        ASSERT_TRUE(prefs->commit().ok());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.string().c_str(), &db), SQLITE_OK);
    // The first statement folds the log into the main file, so that file alone is the store. The
    // second gives it a format number above the 2 that this game writes.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 99", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const std::string before = read_bytes(store);

    auto opened = engine::try_open_sqlite_prefs(store);

    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("newer version of the game (format 99"), std::string::npos) << opened.error();
    EXPECT_EQ(read_bytes(store), before);
    // The number must still be 99: opening must not convert a newer store back to the game's own
    // format.
    EXPECT_EQ(user_version(store), 99);
}

TEST(MemoryPrefs, ReadsZeroForAbsentKeysAndTheLastValueWritten) {
    engine::MemoryPrefs prefs;
    EXPECT_EQ(prefs.get_int("absent"), 0);
    prefs.set_int("key", 4);
    prefs.set_int("key", -9);
    EXPECT_EQ(prefs.get_int("key"), -9);
    // There is no file behind this store, yet a commit succeeds, so code that saves can use either
    // kind in the same way.
    EXPECT_TRUE(prefs.commit().ok());
}

TEST(DataFolder, FollowsXdgDataHomeElseTheHomeFolder) {
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    const char* saved_home = std::getenv("HOME");
    // The values are copied into strings because setenv may replace the text that getenv pointed
    // to. The two pointers are used later only to tell whether a variable was set at all.
    const std::string xdg = saved_xdg ? saved_xdg : "", home = saved_home ? saved_home : "";

    setenv("XDG_DATA_HOME", "/data/here", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(engine::default_data_folder(), fs::path("/data/here/emblem"));
    // An empty value counts as unset, so the folder under HOME is used just as it is after
    // unsetenv below.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(engine::default_data_folder(), fs::path("/home/player/.local/share/emblem"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(engine::default_data_folder(), fs::path("/home/player/.local/share/emblem"));

    // XDG_DATA_HOME is already unset at this point, so it needs work only if it had a value
    // before. HOME was overwritten, so it is either restored or removed.
    if (saved_xdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    if (saved_home) setenv("HOME", home.c_str(), 1);
    else unsetenv("HOME");
}

}   // namespace
