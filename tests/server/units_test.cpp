// The server's parts on their own: input checks, secrets, the SQL dialect, the catalogue's
// counter paths, the settings file, and the schema upgrade in place.
#include <fstream>

#include <gtest/gtest.h>

#include "catalogue_paths.h"
#include "crypto.h"
#include "engine/sqlite.h"
#include "server_process.h"
#include "settings.h"
#include "sql_connection.h"
#include "sql_store_operations.h"
#include "sqlite_connection.h"
#include "store_fixture.h"
#include "validate.h"

namespace emblem::server::testing {
namespace {

TEST(ValidateTest, NamesPathsAndNumbersFollowTheContract) {
    EXPECT_TRUE(is_name("Logo3-0"));
    // The length limit is pinned from both sides: 64 characters pass, and 65 further down fail.
    EXPECT_TRUE(is_name(std::string(64, 'a')));
    for (const char* bad : {"", "a b", "a/b", "é", "a.b", "a%20"}) EXPECT_FALSE(is_name(bad)) << bad;
    EXPECT_FALSE(is_name(std::string(65, 'a')));
    EXPECT_TRUE(is_counter_path("StatsLogos/LogoFindNiv03/7"));
    // Eight segments are the most a path may have; the list below holds the same path with a
    // ninth, next to empty segments and a lone dot.
    EXPECT_TRUE(is_counter_path("a/b/c/d/e/f/g/h"));
    for (const char* bad : {"", "/", "a/", "/a", "a//b", "a/b/c/d/e/f/g/h/i", "a/./b"})
        EXPECT_FALSE(is_counter_path(bad)) << bad;
    EXPECT_EQ(parse_int32("-2147483648"), INT32_MIN);
    EXPECT_EQ(parse_int32("2147483647"), INT32_MAX);
    // 2147483648 is one past INT32_MAX. The last text is the number 1 padded to eleven characters,
    // as long as "-2147483648", so neither its value nor a plain length limit of eleven would
    // refuse it: the leading zeros must.
    for (const char* bad : {"", "-", "2147483648", "+1", "1 ", "0x1", "00000000001"})
        EXPECT_FALSE(parse_int32(bad)) << bad;
    EXPECT_TRUE(is_http_url("https://example.org/a.png"));
    for (const char* bad : {"javascript:alert(1)", "http://", "http:///x", "https://a b", "ftp://x"})
        EXPECT_FALSE(is_http_url(bad)) << bad;
    EXPECT_EQ(query_parameter("geo=eea&device=AB", "device"), "AB");
    // An absent parameter gives nullopt, which a caller can tell from an empty value.
    EXPECT_EQ(query_parameter("geo=eea", "device"), std::nullopt);
}

TEST(CryptoTest, SecretsAreRandomAndCompareInFull) {
    const std::string ticket = to_base64url(random_bytes(32));
    // Base64url without padding: 32 bytes are 256 bits, and at 6 bits a character that takes 43
    // characters. The 33 bytes below are 264 bits, exactly 44 characters.
    EXPECT_EQ(ticket.size(), 43u);
    EXPECT_NE(ticket, to_base64url(random_bytes(32)));
    EXPECT_EQ(to_base64url(random_bytes(33)).size(), 44u);
    // The bits 11111011 11111111 split into 62, 63 and, filled up with two zero bits, 60. These
    // are the characters '-', '_' and '8'; the standard alphabet would have '+' and '/' for the
    // first two.
    EXPECT_EQ(to_base64url("\xfb\xff"), "-_8");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(constant_time_equal("key-one", "key-one"));
    // Equal up to the end of the shorter text, so a comparison that stopped there would wrongly
    // pass.
    EXPECT_FALSE(constant_time_equal("key-one", "key-one "));
    EXPECT_FALSE(constant_time_equal("", "x"));
}

TEST(DialectTest, StatementsBecomeSqlite) {
    // SQLite's MAX and MIN with two arguments do the work of GREATEST and LEAST. The parameter
    // numbers must survive, since $2 comes before $1 here and $10 has two digits. FOR UPDATE is
    // dropped because SQLite has no row locks and rejects the clause.
    EXPECT_EQ(to_sqlite_dialect("SELECT GREATEST(a, $2), LEAST(b, $10) FROM t WHERE k = $1 FOR UPDATE"),
              "SELECT MAX(a, ?2), MIN(b, ?10) FROM t WHERE k = ?1");
}

TEST(SqliteWrapperTest, TellsTheTypeOfEachColumn) {
    auto db = engine::sqlite::Database::try_open(":memory:", engine::sqlite::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(db);
    auto statement = db.value().try_prepare("SELECT 1, 2.5, 'x', x'00', NULL");
    ASSERT_TRUE(statement);
    // Column types belong to the current row, so the statement has to be stepped before they are
    // asked for.
    ASSERT_EQ(statement.value().step(), engine::sqlite::Step::Row);
    ASSERT_EQ(statement.value().column_count(), 5);
    using engine::sqlite::ColumnType;
    const ColumnType expected[] = {ColumnType::Integer, ColumnType::Float, ColumnType::Text, ColumnType::Blob,
                                   ColumnType::Null};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(statement.value().column_type(i), expected[i]) << i;
}

TEST(CataloguePathsTest, OnePathPerLogoOfEveryLevel) {
    std::string text = R"({"classic": {"levels": [)";
    // Ten classic levels, of which the last alone has logos. The comma goes in front of each level
    // but the first, as JSON allows none after the last.
    for (int level = 0; level < 10; ++level)
        text += std::string(level ? "," : "") + (level == 9 ? R"({"logos": [{}, {}]})" : R"({"logos": []})");
    text +=
        R"(]}, "modes": {"levels": [{"logos": [{}]}, {"logos": []}, {"logos": []}, {"logos": []}, {"logos": []}]}})";
    auto paths = catalogue_counter_paths_of_text(text);
    ASSERT_TRUE(paths) << paths.error();
    // Levels count from 1 in two digits and logos from 0: the two logos at level index 9 become
    // LogoFindNiv10/0 and /1. Levels without logos add no path, and the classic paths come before
    // those of modes.
    EXPECT_EQ(paths.value(), (std::vector<std::string>{"StatsLogos/LogoFindNiv10/0", "StatsLogos/LogoFindNiv10/1",
                                                       "StatsLogosModes/LogoFindNiv01/0"}));
    struct Case {
        const char* text;
        const char* message;
    };
    const Case bad[] = {
        {"{", "not valid JSON"},
        {R"({"modes": {"levels": []}})", "classic is missing"},
        {R"({"classic": {"levels": [{"logos": []}]}, "modes": {"levels": []}})",
         "classic.levels holds 1 levels, not 10"},
    };
    for (const auto& item : bad) {
        auto result = catalogue_counter_paths_of_text(item.text);
        ASSERT_FALSE(result) << item.text;
        EXPECT_NE(result.error().find(item.message), std::string::npos) << result.error();
    }
}

TEST(SettingsTest, TheSettingsFileIsCheckedMemberByMember) {
    Settings settings;
    ASSERT_TRUE(apply_settings_json(
        R"({"statistics": {"TempsJoue": "max"}, "default_aggregation": "sum", "threads": 3})", settings));
    // Ouverture is not listed under statistics, so it takes the file's default_aggregation.
    EXPECT_EQ(settings.aggregation_of("Ouverture"), Aggregation::Sum);
    EXPECT_EQ(settings.aggregation_of("TempsJoue"), Aggregation::Max);
    EXPECT_EQ(settings.aggregation_of("Logo1-0"), Aggregation::Sum);
    // Without a file the same name gives Last, which proves that the Sum above came from the file.
    EXPECT_EQ(Settings{}.aggregation_of("Logo1-0"), Aggregation::Last);
    struct Case {
        const char* text;
        const char* message;
    };
    // A misspelt member such as "thread" is an error, not ignored, and a number in quotes does not
    // pass for an integer. Zero fails where the range starts at 1.
    const Case bad[] = {
        {"[]", "must hold a JSON object"},
        {R"({"thread": 3})", "thread is not a setting"},
        {R"({"threads": "3"})", "threads must be an integer"},
        {R"({"statistics": {"A": "average"}})", "statistics.A must be"},
        {R"({"consent": {"auto_geography": "mars"}})", "consent.auto_geography"},
        {R"({"timeouts": {"request_seconds": 0}})", "timeouts.request_seconds must be from 1"},
        {R"({"max_connections_per_address": 0})", "max_connections_per_address must be from 1"},
    };
    for (const auto& item : bad) {
        // Fresh settings for each case, so that nothing applied by one can affect the next.
        Settings other;
        auto status = apply_settings_json(item.text, other);
        ASSERT_FALSE(status) << item.text;
        EXPECT_NE(status.error().find(item.message), std::string::npos) << status.error();
    }
}

TEST(SchemaTest, AnOlderStoreIsUpgradedInPlaceAndANewerOneRefused) {
    TempFolder temp;
    const auto file = temp.path() / "old.sqlite";
    {
        // The inner scopes make the steps take turns on one file: this connection is gone before
        // the server starts, and the server object before the file is opened again.
        auto connection = SqliteConnection::try_open(file, SqliteRole::Writer, true);
        ASSERT_TRUE(connection);
        auto& db = *connection.value();
        // Only the first schema step is run, and the version row is then written by hand as 1,
        // which gives the server a store at the oldest version with a counter already in it.
        ASSERT_TRUE(db.execute(schema_step(0)));
        ASSERT_TRUE(
            db.execute("CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (1);"
                       "INSERT INTO counters (path, value) VALUES ('A/B', 41)"));
    }
    {
        ServerProcess server("sqlite:" + file.string(), temp.path());
        ASSERT_TRUE(server.started()) << server.log();
        auto client = server.client();
        // 42 is the stored 41 plus this increment, so the row outlived the upgrade.
        EXPECT_EQ(body_of(call(client, "POST", "/v1/counters/A/B/increment")), (boost::json::value{{"value", 42}}));
        EXPECT_EQ(admin_call(
                      client, "POST", "/v1/admin/ads",
                      R"({"unit": "u", "format": "banner", "image_url": "https://a/b.png", "click_url": "https://a/"})")
                      .status,
                  200);
    }
    {
        auto db = engine::sqlite::Database::try_open(file, engine::sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db);
        EXPECT_EQ(db.value().query_int("SELECT version FROM schema_version"), latest_schema_version());
        // 99 has to stay above latest_schema_version(), or the last part of this test would no
        // longer be about a newer store.
        ASSERT_TRUE(db.value().execute("UPDATE schema_version SET version = 99"));
    }
    ServerProcess newer("sqlite:" + file.string(), temp.path());
    EXPECT_FALSE(newer.started());
    EXPECT_NE(newer.log().find("schema version 99 is newer than this server's"), std::string::npos) << newer.log();
}

TEST(StartTest, BadSettingsEndTheServerWithOneClearLine) {
    TempFolder temp;
    // The settings text gives listen as a number. The server must end without starting, and its
    // log must name the member at fault.
    ServerProcess server("sqlite:" + (temp.path() / "s.sqlite").string(), temp.path(), {R"({"listen": 5})"});
    EXPECT_FALSE(server.started());
    EXPECT_NE(server.log().find("listen must be a text"), std::string::npos) << server.log();
}

}   // namespace
}   // namespace emblem::server::testing
