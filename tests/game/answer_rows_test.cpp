// The answer rows break between words: a word is split only when it alone is longer than a
// row, on a table of shapes and on every name of the default catalogue.
#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/AnswerLayout.h"
#include "game/Logos.h"
#include "game/UiAccess.h"
#include "scene/Catalogue.h"

namespace emblem {
namespace {

// The rows as the player sees them, "|" between rows; a blank where the rows break is not
// seen. `name` is ASCII here.
std::string Shown(const std::string& name) {
    const std::vector<SlotPlace> places = AnswerRows(name, 8, 3);
    std::string shown;
    for (std::size_t p = 0; p < places.size(); ++p) {
        if (p > 0 && places[p].row != places[p - 1].row) shown += '|';
        if (!places[p].breakBlank) shown += name[p];
    }
    return shown;
}

TEST(AnswerRows, BreakBetweenWordsAndSplitOnlyAWordLongerThanARow) {
    const std::pair<const char*, const char*> cases[] = {
        {"ACME", "ACME"},
        {"ABCDEFGH", "ABCDEFGH"},
        {"ABCDEFGHI", "ABCDEFGH|I"},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGH|IJKLMNOP|Q"},
        {"AB CD", "AB CD"},
        {"ABC EFGH", "ABC EFGH"},                        // 8 with the blank: one row
        {"ABCD EFGH", "ABCD|EFGH"},                      // 9: the rows break at the blank
        {"SINGAPORE AIRLINES", "SINGAPOR|E|AIRLINES"},   // only the 9-letter word is split
        {"AB CDEFGHIJKL", "AB|CDEFGHIJ|KL"},
        {"ABCDEFGH IJ", "ABCDEFGH|IJ"},
        {"AB CD EF GH IJ", "AB CD EF|GH IJ"},
        {"ABCDE FGHIJ KLMNO PQ", "ABCDE|FGHIJ|KLMNO PQ"},
        {"ABCDE FGHIJ KLMNO PQRST", "ABCDE FG|HIJ KLMN|O PQRST"},   // four rows by words: in order
        {"A B C D E F G", "A B C D |E F G"},                        // seven words: blanks are slots
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(Shown(name), shown) << name;
}

#ifdef EMBLEM_DEFAULT_CATALOGUE
TEST(AnswerRows, EveryNameOfTheDefaultCatalogueKeepsItsWordsWhole) {
    if (!std::filesystem::exists(EMBLEM_DEFAULT_CATALOGUE)) GTEST_SKIP() << "no default catalogue built";
    auto catalogue = TryLoadCatalogue(EMBLEM_DEFAULT_CATALOGUE, {.check_pictures = false});
    ASSERT_TRUE(catalogue) << catalogue.error();
    int names = 0;
    for (const auto* levels : {&catalogue.value().classic, &catalogue.value().modes}) {
        for (const LevelSource& level : *levels) {
            for (const Logos& logo : level.logos) {
                SCOPED_TRACE(logo.name);
                ++names;
                const std::vector<SlotPlace> places = AnswerRows(logo.name, 8, 3);
                ASSERT_EQ(places.size(), uiaccess::CharacterCount(logo.name));
                int shownOnRow[3] = {};
                for (const SlotPlace& place : places) {
                    ASSERT_GE(place.row, 0);
                    ASSERT_LT(place.row, 3);
                    shownOnRow[place.row] += !place.breakBlank;
                }
                for (int count : shownOnRow) EXPECT_LE(count, 8);
                // Each word of a row's length or less sits on one row.
                std::size_t p = 0;
                for (const std::string& word : SplitAtBlanks(logo.name)) {
                    const std::size_t length = uiaccess::CharacterCount(word);
                    if (length > 0 && length <= 8) {
                        EXPECT_EQ(places[p].row, places[p + length - 1].row) << "the word " << word << " is split";
                    }
                    p += length + 1;
                }
            }
        }
    }
    EXPECT_GT(names, 0);
}
#endif

}   // namespace
}   // namespace emblem
