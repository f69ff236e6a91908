// The game's own language file: six languages in id order, every key once, nothing blank.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/xml.h"
#include "menus/XmlReader.h"
#include "tests/settings/LanguageFile.h"

namespace emblem::testing {
namespace {

class GameLanguageFileTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so this one must stay above
    // `languages`, which parses it.
    std::string text = ReadWholeFile(GameLanguageFile());
    std::vector<LanguageEntries> languages = ReadLanguageEntries(text);
};

// Counts characters rather than bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
// left out. "é" is the bytes C3 A9, and only C3 counts, which gives 1.
std::size_t CodePoints(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST_F(GameLanguageFileTest, PassesTheCheckTheSceneRuns) {
    const engine::Status checked = XmlReader::CheckDictionary(text);
    EXPECT_TRUE(checked.ok()) << checked.error();
}

TEST_F(GameLanguageFileTest, HoldsTheSixLanguagesInIdOrder) {
    // Parsed again because ReadLanguageEntries keeps only child names and texts, not the
    // attributes of the "language" element.
    auto parsed = engine::xml::Document::try_parse(text);
    ASSERT_TRUE(parsed) << parsed.error();
    std::vector<std::string> codes;
    for (const engine::xml::Node& language : parsed.value().elements_named("language"))
        codes.push_back(language.attribute("code"));
    EXPECT_EQ(codes, (std::vector<std::string>{"fr", "en", "es", "de", "it", "pt"}));
}

TEST_F(GameLanguageFileTest, EveryLanguageHasEveryKeyExactlyOnceWithText) {
    // Stops the test here if the count is wrong; the loop below would otherwise pass on an empty
    // list without checking anything.
    ASSERT_EQ(languages.size(), 6u);
    for (std::size_t id = 0; id < languages.size(); ++id) {
        for (const std::string& key : kLanguageKeys) {
            // Copies are counted on the raw entries because KeyText returns the first match and
            // would hide a second one.
            const auto copies = std::count_if(languages[id].begin(), languages[id].end(),
                                              [&](const auto& entry) { return entry.first == key; });
            EXPECT_EQ(copies, 1) << "language " << id << ", key " << key;
            const std::string value = KeyText(languages[id], key);
            // npos means the text holds nothing but blanks. An absent key reads as "" and fails
            // here as well.
            EXPECT_NE(value.find_first_not_of(" \n\t"), std::string::npos) << "language " << id << ", key " << key;
        }
    }
}

// The locked-level text is trouvez + number + countNiv with nothing added, and the credits
// span lines: indentation of the file must not leak into what is shown.
TEST_F(GameLanguageFileTest, BlanksAreOnlyWhereTheTextsAreJoined) {
    for (std::size_t id = 0; id < languages.size(); ++id) {
        for (const auto& [key, value] : languages[id]) {
            SCOPED_TRACE("language " + std::to_string(id) + ", key " + key);
            // front() and back() below are undefined on an empty string.
            if (value.empty()) continue;
            EXPECT_EQ(value.find("  "), std::string::npos);
            EXPECT_EQ(value.find("\n "), std::string::npos);
            EXPECT_EQ(value.find('\t'), std::string::npos);
            // Comparing two booleans checks both directions: these two keys must start with a
            // space, and no other key may. The next two checks work the same way, so "credits"
            // must contain a line break and every other text must not.
            EXPECT_EQ(value.front() == ' ', key == "countNiv" || key == "countNivUn");
            EXPECT_EQ(value.back() == ' ', key == "trouvez" || key == "trouvezUn");
            EXPECT_EQ(value.find('\n') != std::string::npos, key == "credits");
        }
    }
}

// The texts after the twenty keys (plural forms, captions, screen-reader lines) exist in every
// language, or a count would read in French in a German game.
TEST_F(GameLanguageFileTest, EveryLanguageHasTheSameTextsBeyondTheTwentyKeys) {
    ASSERT_EQ(languages.size(), 6u);
    // Keeps document order and duplicates, so the comparison with French at the end demands the
    // same names, in the same order, the same number of times.
    auto extras = [](const LanguageEntries& entries) {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            if (std::find(kLanguageKeys.begin(), kLanguageKeys.end(), entry.first) == kLanguageKeys.end())
                names.push_back(entry.first);
        return names;
    };
    const std::vector<std::string> french = extras(languages[0]);
    // Comparing languages with each other would also pass if all of them lacked a form, so the
    // needed names are first looked for in French.
    for (const char* needed : {"singulier", "joueursUn", "joueursPlusieurs", "countUn", "countPlusieurs", "trouvezUn",
                               "countNivUn", "titreCredits"})
        EXPECT_NE(std::find(french.begin(), french.end(), needed), french.end()) << needed;
    for (std::size_t id = 1; id < languages.size(); ++id) EXPECT_EQ(extras(languages[id]), french) << id;
}

TEST_F(GameLanguageFileTest, LabelsFitTheirButtons) {
    // The limit is 17 characters, not bytes, so accented letters cost no extra. A missing key
    // counts as 0 and passes here; the test for every key catches it.
    for (std::size_t id = 0; id < languages.size(); ++id)
        for (const char* key : {"jouer", "modes", "niveau", "count", "series", "drapeaux", "jeuxMob", "films", "jeux",
                                "musique", "sons", "langues", "parametre"})
            EXPECT_LE(CodePoints(KeyText(languages[id], key)), 17u) << "language " << id << ", key " << key;
}

}   // namespace
}   // namespace emblem::testing
