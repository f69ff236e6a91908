// What the catalogue check refuses beyond the file's shape: numbers the game cannot hold,
// names no answer row can show or no player can type, and accents in two code points.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/Catalogue.h"
#include "tests/support/Fixture.h"

namespace emblem {
namespace {

using nlohmann::json;
using testing::TempFolder;

// A catalogue whose every level holds one logo with this name and pool.
json OneLogoCatalogue(const std::string& name, const std::string& letters) {
    json logo = {{"name", name}, {"letters", letters}, {"unlock", "p/a.png"}, {"lock", "p/a.png"}};
    json level = {{"threshold", 0}, {"colour", "#112233"}, {"logos", json::array({logo})}};
    json root;
    for (int i = 0; i < 10; ++i) root["classic"]["levels"].push_back(level);
    for (int i = 0; i < 5; ++i) root["modes"]["levels"].push_back(level);
    return root;
}

class CatalogueLimitsTest : public ::testing::Test {
protected:
    CatalogueLimitsTest() {
        std::filesystem::create_directories(folder_.path() / "p");
        testing::WriteTinyPng(folder_.path() / "p" / "a.png", {1, 2, 3});
    }
    engine::Result<Catalogue> Parse(const std::string& text) {
        return TryParseCatalogue(text, folder_.path(), "c.json");
    }
    engine::Result<Catalogue> Parse(const json& root) { return Parse(root.dump()); }

    TempFolder folder_;
};

TEST_F(CatalogueLimitsTest, ANumberTooLargeForADoubleIsAClearErrorWhereverItStands) {
    const std::string good = OneLogoCatalogue("ACME", "A C M E X Y Z").dump();
    struct Case {
        const char* where;
        std::string text;
    };
    const Case cases[] = {
        {"unknown top-level field", "{\"credits\": 1e400, " + good.substr(1)},
        {"unknown field of a logo",
         [&] {
             std::string t = good;
             t.insert(t.find("\"name\""), "\"licence\": -1e400, ");
             return t;
         }()},
        {"the threshold",
         [&] {
             std::string t = good;
             t.replace(t.find("\"threshold\":0"), 13, "\"threshold\":1E+999");
             return t;
         }()},
    };
    for (const auto& c : cases) {
        auto parsed = Parse(c.text);   // before: an uncaught exception (exit 134)
        ASSERT_FALSE(parsed) << c.where;
        EXPECT_EQ(parsed.error().rfind("catalogue c.json: malformed JSON at line 1, column ", 0), 0u) << parsed.error();
        EXPECT_NE(parsed.error().find("number overflow parsing"), std::string::npos) << parsed.error();
    }
}

TEST_F(CatalogueLimitsTest, AThresholdOutside32BitsIsRefusedNotWrappedAround) {
    const std::pair<const char*, bool> cases[] = {
        {"18446744073709551615", false}, {"4294967295", false}, {"2147483648", false}, {"-2147483649", false},
        {"-9223372036854775808", false}, {"2147483647", true},  {"-2147483648", true},
    };
    for (auto [number, accepted] : cases) {
        std::string text = OneLogoCatalogue("ACME", "A C M E X Y Z").dump();
        const auto at = text.find("\"threshold\":0", text.find("\"threshold\":0") + 1);   // the second level's
        text.replace(at, 13, std::string("\"threshold\":") + number);
        auto parsed = Parse(text);
        EXPECT_EQ(parsed.ok(), accepted) << number;
        if (!parsed) {
            EXPECT_NE(parsed.error().find("classic level 2, field \"threshold\": " + std::string(number) +
                                          " is outside 32 bits"),
                      std::string::npos)
                << parsed.error();
        } else {
            EXPECT_EQ(std::to_string(parsed.value().classic[1].threshold), number);
        }
    }
}

TEST_F(CatalogueLimitsTest, RefusesNamesThatCannotBeShownOrTyped) {
    const std::string long_pool = "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z";
    struct Case {
        const char* what;
        std::string name;
        std::string letters;
        const char* message;   // empty: accepted
    };
    const Case cases[] = {
        {"blanks only", "   ", "A B C D E F G", "field \"name\": holds only blanks"},
        {"one blank", " ", "A B C D E F G", "field \"name\": holds only blanks"},
        {"25 characters", "ABCDEFGHIJKLMNOPQRSTUVWXY", long_pool,
         "field \"name\": is 25 characters long; the answer rows hold at most 24"},
        {"100,000 characters", std::string(100000, 'A'), long_pool, "field \"name\": is 100000 characters long"},
        {"25 characters, blanks included", "ABCDEFGH IJKLMNOP QRSTUVW", long_pool, "field \"name\": is 25 characters"},
        // Three full rows: more letters than the 21 buttons, so some buttons hold two.
        {"24 characters: three full rows", "ABCDEFGHIJKLMNOPQRSTUVWX",
         "AB CD EF GH IJ KL MN OP QR ST UV WX Y Z Y Z Y Z Y Z Y", ""},
        {"24 characters, an accent counted once", std::string("CAF\xC3\x89") + "ABCDEFGHIJKLMNOPQRST",
         "CA F\xC3\x89 AB CD EF GH IJ KL MN OP QR ST X X X X X X X X X", ""},
    };
    for (const auto& c : cases) {
        auto parsed = Parse(OneLogoCatalogue(c.name, c.letters));
        if (*c.message == '\0') {
            EXPECT_TRUE(parsed) << c.what << ": " << parsed.error();
            continue;
        }
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_NE(parsed.error().find("classic level 1, logo 0, " + std::string(c.message)), std::string::npos)
            << c.what << ": " << parsed.error();
    }
}

TEST_F(CatalogueLimitsTest, AccentsInTwoCodePointsAreComposedIntoOneCharacter) {
    // "CAFÉ" typed with "E" + U+0301 in the name and with a composed "É" token, and the other
    // way round: both must be one slot, spelled by the one token.
    const std::string decomposed = "CAFE\xCC\x81", composed = "CAF\xC3\x89";
    const std::pair<std::string, std::string> cases[] = {
        {decomposed, "C A F \xC3\x89 X Y Z"},
        {composed, "C A F E\xCC\x81 X Y Z"},
    };
    for (const auto& [name, letters] : cases) {
        auto parsed = Parse(OneLogoCatalogue(name, letters));
        ASSERT_TRUE(parsed) << parsed.error();
        const Logos& logo = parsed.value().classic[0].logos[0];
        EXPECT_EQ(logo.name, composed);
        EXPECT_EQ(logo.lettersLogo, "C A F \xC3\x89 X Y Z");
    }
    // A lone combining accent stays a token of its own and cannot stand in for a letter.
    EXPECT_FALSE(Parse(OneLogoCatalogue(composed, "C A F E \xCC\x81 X Y")));
}

}   // namespace
}   // namespace emblem
