/*
 * Exercises the catalogue loader against a complete catalogue written to a temporary folder, and
 * the parser against text built in memory. The refusal tests change the fixture's JSON or one of
 * its pictures, load it again and look for the spot named in the error text. Results are tested as
 * booleans first, and value() or error() is read according to the answer. Small helpers supply the
 * input: one reads a catalogue back as JSON for editing, another builds a minimal catalogue around
 * a single logo so that its name and tokens decide the outcome.
 */
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/Catalogue.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

using nlohmann::json;
using testing::TempFolder;

// json::parse throws on bad input, so a fixture that is missing or malformed fails the calling
// test here, not later in an assertion about the loader.
json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() : fixture_(testing::WriteFixtureCatalogue(temp_.path())) {}

    // Declared before fixture_ because members are initialised in declaration order: the
    // constructor passes temp_.path() to the writer, so the folder must exist by then.
    TempFolder temp_;
    testing::FixtureCatalogue fixture_;
};

TEST_F(CatalogueTest, LoadsTheFixtureWithItsLevelsInOrder) {
    auto loaded = TryLoadCatalogue(fixture_.file);
    // The streamed error() is evaluated only when the assertion fails, so it is not called on a
    // successful result.
    ASSERT_TRUE(loaded) << loaded.error();
    const Catalogue& catalogue = loaded.value();
    ASSERT_EQ(catalogue.classic.size(), 10u);
    ASSERT_EQ(catalogue.modes.size(), 5u);
    EXPECT_EQ(catalogue.classic[0].logos[0].name, "ACME");
    EXPECT_EQ(catalogue.classic[0].logos[0].spriteUnlock, "pictures/c1-0.png");
    EXPECT_EQ(catalogue.classic[0].logos[0].spriteLock, "pictures/c1-0-lock.png");
    EXPECT_EQ(catalogue.classic[2].threshold, 6);
    // Vector indexes start at 0 while FixtureName takes the level counted from 1, so modes[4] is
    // level 5. The logo index 19 is the same in both.
    EXPECT_EQ(catalogue.modes[4].logos[19].name, testing::FixtureName(true, 5, 19));
    // Colour channels are stored as fractions of 255: 0xAA is 170, which gives about 0.667.
    EXPECT_FLOAT_EQ(catalogue.classic[0].colour.g, 0xAA / 255.0f);
    // The seven-word names (level 1 of each category) are allowed, with warnings naming where.
    ASSERT_EQ(catalogue.warnings.size(), 2u);
    // Messages count levels from 1 but logos from 0, so logo 9 is the tenth logo of the first
    // level.
    EXPECT_NE(catalogue.warnings[0].find("classic level 1, logo 9, field \"name\""), std::string::npos)
        << catalogue.warnings[0];
    EXPECT_NE(catalogue.warnings[1].find("special mode level 1, logo 9"), std::string::npos) << catalogue.warnings[1];
}

TEST(PoolSize, FollowsTheLengthOfTheName) {
    // The lengths sit on both sides of each step: up to 4 characters give 7 tokens, 5 to 10 give
    // 14, and from 11 on 21.
    const std::pair<std::size_t, int> cases[] = {{0, 7}, {4, 7}, {5, 14}, {10, 14}, {11, 21}, {24, 21}};
    for (auto [length, pool] : cases) EXPECT_EQ(PoolSizeFor(length), pool) << "length " << length;
}

struct Broken {
    const char* what;
    // Receives a freshly read fixture catalogue and changes it in place, just before it is written
    // back.
    std::function<void(json&)> edit;
    const char* message;   // must appear in the error
};

TEST_F(CatalogueTest, RefusesBrokenCataloguesNamingWhereTheyBreak) {
    // Edits index levels from 0 while messages count them from 1, so levels[3] is reported as
    // level 4. In the case with letters past the pool, ACME has four characters and a pool of 7,
    // so the E in eighth place does not count and the name cannot be spelled.
    const Broken cases[] = {
        {"too few classic levels", [](json& j) { j["classic"]["levels"].erase(9); },
         "classic, field \"levels\": holds 9 levels; exactly 10 are needed"},
        {"too many special levels", [](json& j) { j["modes"]["levels"].push_back(j["modes"]["levels"][0]); },
         "special mode, field \"levels\": holds 6 levels"},
        {"no modes", [](json& j) { j.erase("modes"); }, "\"modes\" is missing"},
        {"threshold of the wrong type", [](json& j) { j["classic"]["levels"][3]["threshold"] = "12"; },
         "classic level 4, field \"threshold\": must be an integer"},
        {"bad colour", [](json& j) { j["modes"]["levels"][1]["colour"] = "green"; },
         "special mode level 2, field \"colour\""},
        {"missing name", [](json& j) { j["classic"]["levels"][1]["logos"][5].erase("name"); },
         "classic level 2, logo 5, field \"name\": missing"},
        {"too few tokens", [](json& j) { j["classic"]["levels"][0]["logos"][4]["letters"] = "A B C"; },
         "classic level 1, logo 4, field \"letters\": holds 3 tokens; a name of 11 characters needs 21"},
        {"letters past the pool", [](json& j) { j["classic"]["levels"][0]["logos"][0]["letters"] = "A C M Z Z Z Z E"; },
         "classic level 1, logo 0, field \"letters\": the first 7 tokens cannot spell \"ACME\""},
        {"a letter twice needs two tokens",
         [](json& j) {
             // Three characters need 7 tokens and seven are given, so the count is right and the
             // refusal has to come from the second A, for which there is no token.
             j["modes"]["levels"][2]["logos"][3]["name"] = "AAB";
             j["modes"]["levels"][2]["logos"][3]["letters"] = "A B C D E F G";
         },
         "special mode level 3, logo 3, field \"letters\""},
        {"missing picture", [](json& j) { j["modes"]["levels"][4]["logos"][19]["lock"] = "pictures/nowhere.png"; },
         "special mode level 5, logo 19, field \"lock\": picture pictures/nowhere.png not found"},
        {"empty level", [](json& j) { j["classic"]["levels"][6]["logos"] = json::array(); },
         "classic level 7, field \"logos\": a level needs at least one logo"},
    };
    for (const auto& c : cases) {
        // A new folder and fixture for each case keep one edit from leaking into the next, so the
        // error found belongs to this case.
        TempFolder folder;
        auto fixture = testing::WriteFixtureCatalogue(folder.path());
        json root = ReadJson(fixture.file);
        c.edit(root);
        // The unnamed stream truncates the old file, and is flushed and closed at the end of this
        // statement, before the loader opens the file.
        std::ofstream(fixture.file) << root.dump();
        auto loaded = TryLoadCatalogue(fixture.file);
        // A wrongly accepted catalogue ends the whole test here, because error() is read next. The
        // text checks below let the remaining cases run.
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_NE(loaded.error().find(c.message), std::string::npos) << c.what << ": " << loaded.error();
        EXPECT_NE(loaded.error().find(fixture.file.string()), std::string::npos) << c.what;
    }
}

TEST_F(CatalogueTest, RefusesAPictureThatIsNotAPng) {
    // The file keeps its .png name and changes only its content, so the refusal has to come from
    // reading the bytes.
    std::ofstream(fixture_.folder / "pictures" / "c1-3.png") << "GIF89a not a png";
    auto loaded = TryLoadCatalogue(fixture_.file);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("classic level 1, logo 3, field \"unlock\": picture pictures/c1-3.png is not a PNG"),
              std::string::npos)
        << loaded.error();
}

TEST(CatalogueParse, ReportsMalformedJsonWithLineAndColumn) {
    // The comma after 1 promises another value, so the parser stops at the closing bracket: the
    // twentieth character of the third line, counting both from 1.
    auto parsed = TryParseCatalogue("{\n  \"classic\": {\n    \"levels\": [ 1, ]\n", ".", "broken.json");
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().find("catalogue broken.json: malformed JSON at line 3, column 20"), std::string::npos)
        << parsed.error();
}

// Parses a catalogue whose every level holds one logo with this name and pool.
engine::Result<Catalogue> ParseOneLogo(const std::string& name, const std::string& letters) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "p");
    testing::WriteTinyPng(folder.path() / "p" / "a.png", {1, 2, 3});
    json logo = {{"name", name}, {"letters", letters}, {"unlock", "p/a.png"}, {"lock", "p/a.png"}};
    // json::array states that the single logo is a list, since one value in plain braces can be
    // read as the value itself.
    json level = {{"threshold", 0}, {"colour", "#112233"}, {"logos", json::array({logo})}};
    json root;
    // Ten classic and five special levels are the counts the loader requires. The first push_back
    // turns the still null "levels" into an array.
    for (int i = 0; i < 10; ++i) root["classic"]["levels"].push_back(level);
    for (int i = 0; i < 5; ++i) root["modes"]["levels"].push_back(level);
    return TryParseCatalogue(root.dump(), folder.path(), "one-logo.json");
}

TEST(CatalogueParse, AcceptsMultiCharacterTokensThatSplitTheName) {
    auto parsed = ParseOneLogo("ABCD", "AB CD X Y Z W V");
    EXPECT_TRUE(parsed) << parsed.error();
    // Seven tokens satisfy the count for four characters, so only the spelling can fail: ABC does
    // not match the start of ABDC, and no other token begins with A.
    EXPECT_FALSE(ParseOneLogo("ABDC", "ABC D X Y Z W V"));
}

// Measured in bytes, the length of 5 would ask for 14 tokens and this logo would be refused.
TEST(CatalogueParse, MeasuresNamesInCharactersNotBytes) {
    // "CAFÉ" is four characters (five bytes): a pool of 7 tokens is enough.
    auto parsed = ParseOneLogo("CAF\xC3\x89", "C A F \xC3\x89 X Y Z");
    EXPECT_TRUE(parsed) << parsed.error();
}

TEST(CatalogueLoad, ReportsAFileThatCannotBeRead) {
    auto loaded = TryLoadCatalogue("/nonexistent/catalogue.json");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "catalogue /nonexistent/catalogue.json: cannot be read");
}

}   // namespace
}   // namespace emblem
