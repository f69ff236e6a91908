// The web folder's delivery: pre-compressed copies by Accept-Encoding, entity tags and 304,
// how long each file may be kept, and what a symbolic link may not reach.
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "server_process.h"
#include "static_files.h"

namespace emblem::server::testing {
namespace {
namespace fs = std::filesystem;

// Keys are compared exactly, case included, and the first match wins. A missing header gives an
// empty string, so a table row that expects "" passes both for a header that is absent and for one
// sent empty.
std::string header(const Response& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return {};
}

TEST(StaticFilesTest, ReadsAcceptEncodingAndContentHashedNames) {
    struct Case {
        const char* accept_encoding;
        bool br;
        bool gzip;
    };
    // Names match whole and in any case, and x-gzip counts as gzip. A weight of zero refuses a
    // coding however many zeros it has, and so does a weight that can't be read. The star speaks
    // only for codings not named: in "*;q=0, gzip", br falls to the star and is refused, while
    // gzip has its own entry and passes.
    const Case cases[] = {
        {"", false, false},
        {"gzip, deflate, br", true, true},
        {"GZIP", false, true},
        {"x-gzip", false, true},
        {"br;q=0, gzip;q=0.5", false, true},
        {"br; q=0.000, gzip", false, true},
        {"*", true, true},
        {"*;q=0, gzip", false, true},
        {"br;q=bad", false, false},
        {"brotli, gzipped", false, false},
        {"identity", false, false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(StaticFiles::accepts(item.accept_encoding, "br"), item.br) << item.accept_encoding;
        EXPECT_EQ(StaticFiles::accepts(item.accept_encoding, "gzip"), item.gzip) << item.accept_encoding;
    }
    // A hashed name has a stem, then at least eight hex digits of either case between dots, then
    // an extension.
    for (const char* name : {"emblem.0123abcd.wasm", "emblem.0123456789abcdef.js", "a.b.DEADBEEF.data"})
        EXPECT_TRUE(StaticFiles::content_hashed(name)) << name;
    // The near misses: 0123abc has seven digits, 0123abcg ends in a letter that is not hex, and
    // the last two names have nothing before the digits.
    for (const char* name :
         {"index.html", "emblem.wasm", "sw.js", "emblem.0123abc.js", "emblem.0123abcg.js", ".0123abcd", "0123abcd.js"})
        EXPECT_FALSE(StaticFiles::content_hashed(name)) << name;
}

// GoogleTest builds a new fixture for each test, so files rewritten or linked in one test are not
// there in the next.
class StaticFolderTest : public ::testing::Test {
protected:
    StaticFolderTest() : web_(temp_.path() / "web") {
        fs::create_directories(web_ / ".hidden");
        write("index.html", "<html>");
        // The copies hold plain words instead of compressed data, so the bytes read back tell
        // which file was chosen.
        write("emblem.0123abcd.js", "plain");
        write("emblem.0123abcd.js.gz", "gzipped");
        write("emblem.0123abcd.js.br", "brotli");
        write("old.js", "old");
        write("old.js.gz", "stale");
        write(".env", "secret");
        write(".hidden/inside.txt", "secret too");
        std::ofstream(temp_.path() / "outside.txt") << "outside";
        // A copy older than its file is not its copy.
        const auto now = fs::file_time_type::clock::now();
        // Both times are set by hand because old.js.gz is written after old.js and would otherwise
        // not be the older one.
        fs::last_write_time(web_ / "old.js.gz", now - std::chrono::hours(1));
        fs::last_write_time(web_ / "old.js", now);
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call. An existing file is replaced.
    void write(const std::string& name, const std::string& bytes) { std::ofstream(web_ / name) << bytes; }
    // Reads the file the response points to. The response must hold one, as it is dereferenced
    // without a check.
    std::string sent(const Response& response) const {
        std::ifstream in(*response.file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Must stay declared before web_: members are initialised in this order, and web_ is built
    // from this folder's path.
    TempFolder temp_;
    fs::path web_;
};

TEST_F(StaticFolderTest, SendsTheBestAcceptedCopyWithItsOwnTag) {
    const StaticFiles files(web_);
    struct Case {
        const char* path;
        const char* accept_encoding;
        const char* bytes;
        const char* coding;
    };
    // With both codings accepted br wins, and gzip is next when br is refused. old.js goes out
    // plain although gzip is accepted, because its copy is stale.
    const Case cases[] = {
        {"/emblem.0123abcd.js", "gzip, deflate, br", "brotli", "br"},
        {"/emblem.0123abcd.js", "gzip", "gzipped", "gzip"},
        {"/emblem.0123abcd.js", "br;q=0, gzip", "gzipped", "gzip"},
        {"/emblem.0123abcd.js", "", "plain", ""},
        {"/old.js", "gzip, br", "old", ""},
        {"/", "gzip, br", "<html>", ""},
    };
    // Filled in the order of the cases, and the comparisons below use fixed positions: 0 is br, 1
    // and 2 are gzip, 3 is plain. New cases belong after these four.
    std::vector<std::string> tags;
    for (const auto& item : cases) {
        const auto answer = files.serve(item.path, item.accept_encoding);
        ASSERT_TRUE(answer && answer->file) << item.path << " " << item.accept_encoding;
        EXPECT_EQ(sent(*answer), item.bytes) << item.path << " " << item.accept_encoding;
        EXPECT_EQ(header(*answer, "Content-Encoding"), item.coding) << item.path << " " << item.accept_encoding;
        // The type is that of the file asked for, even when a compressed copy is sent.
        EXPECT_EQ(answer->content_type,
                  std::string(item.path) == "/" ? "text/html; charset=utf-8" : "text/javascript; charset=utf-8");
        // Expected on plain answers too: a shared cache must know that another Accept-Encoding may
        // get other bytes.
        EXPECT_EQ(header(*answer, "Vary"), "Accept-Encoding");
        const std::string tag = header(*answer, "ETag");
        EXPECT_TRUE(tag.size() > 2 && tag.front() == '"' && tag.back() == '"') << tag;   // strong
        tags.push_back(tag);
    }
    // One tag per coding of a file; the same coding is the same tag.
    EXPECT_NE(tags[0], tags[1]);
    EXPECT_NE(tags[0], tags[3]);
    EXPECT_NE(tags[1], tags[3]);
    EXPECT_EQ(tags[1], tags[2]);

    // 31,536,000 seconds is 365 days. Only the hashed name may be kept that long; the other two
    // must be checked again before each reuse.
    EXPECT_EQ(header(*files.serve("/emblem.0123abcd.js"), "Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(header(*files.serve("/index.html"), "Cache-Control"), "no-cache");
    EXPECT_EQ(header(*files.serve("/old.js"), "Cache-Control"), "no-cache");
}

TEST_F(StaticFolderTest, AMatchingTagAnswersNotModified) {
    const StaticFiles files(web_);
    const std::string br = header(*files.serve("/emblem.0123abcd.js", "br"), "ETag");
    const std::string plain = header(*files.serve("/emblem.0123abcd.js"), "ETag");
    struct Case {
        const char* accept_encoding;
        std::string if_none_match;
        unsigned status;
    };
    // A tag matches inside a list, with the weak prefix W/, or through the star. It is compared
    // with the tag of the coding this request would get, so the plain tag does not match when br
    // is accepted.
    const Case cases[] = {
        {"br", br, 304},
        {"br", "\"other\", " + br, 304},
        {"br", "W/" + br, 304},
        {"br", "*", 304},
        {"br", plain, 200},   // another coding's bytes
        {"", br, 200},
        {"", plain, 304},
        {"br", "\"other\"", 200},
    };
    for (const auto& item : cases) {
        const auto answer = files.serve("/emblem.0123abcd.js", item.accept_encoding, item.if_none_match);
        ASSERT_TRUE(answer) << item.if_none_match;
        EXPECT_EQ(answer->status, item.status) << item.accept_encoding << " " << item.if_none_match;
        // A 304 carries no bytes, but repeats the tag and the caching rule for the copy the client
        // already has.
        if (item.status == 304) {
            EXPECT_FALSE(answer->file);
            EXPECT_TRUE(answer->body.empty());
            EXPECT_FALSE(header(*answer, "ETag").empty());
            EXPECT_EQ(header(*answer, "Cache-Control"), "public, max-age=31536000, immutable");
        }
    }
    // A file that changed has another tag.
    write("emblem.0123abcd.js", "plain, changed");
    // The same StaticFiles object answers here, so it must notice a change made after it was
    // built. The new text is 14 bytes against 5, so the size differs even if the clock is too
    // coarse to show a new time.
    EXPECT_EQ(files.serve("/emblem.0123abcd.js", "", plain)->status, 200u);
}

TEST_F(StaticFolderTest, ALinkIsJudgedByWhereItLeads) {
    fs::create_symlink(web_ / ".env", web_ / "tohidden.txt");
    fs::create_symlink(web_ / ".hidden" / "inside.txt", web_ / "tohiddenfolder.txt");
    // Here the link is a folder in the middle of the path, and the requested path itself shows no
    // hidden name.
    fs::create_symlink(web_ / ".hidden", web_ / "folder");
    fs::create_symlink(temp_.path() / "outside.txt", web_ / "outside.txt");
    fs::create_symlink(web_ / "index.html", web_ / "start.html");
    write("page.html", "page");
    fs::create_symlink(temp_.path() / "outside.txt", web_ / "page.html.gz");
    const StaticFiles files(web_);
    for (const char* path : {"/tohidden.txt", "/tohiddenfolder.txt", "/folder/inside.txt", "/outside.txt", "/.env"})
        EXPECT_FALSE(files.serve(path, "gzip")) << path;
    // Links are not refused as such: this one ends at a visible file inside the folder and is
    // served.
    const auto start = files.serve("/start.html");
    ASSERT_TRUE(start);
    EXPECT_EQ(sent(*start), "<html>");
    // A compressed "copy" that leads outside is not sent.
    const auto page = files.serve("/page.html", "gzip");
    ASSERT_TRUE(page);
    // Only the copy is passed over; the page itself still goes out plain.
    EXPECT_EQ(sent(*page), "page");
}

}   // namespace
}   // namespace emblem::server::testing
