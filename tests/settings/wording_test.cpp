// Texts that agree with their count, in the six languages of the game's file, and the old
// texts kept for a file that has no plural forms.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "menus/Wording.h"
#include "menus/XmlReader.h"
#include "tests/settings/LanguageFile.h"

namespace emblem::testing {
namespace {

class WordingTest : public ::testing::Test {
protected:
    // The dictionary is set before the reader is added and started, so each test can query the
    // reader straight afterwards without a scene or any text nodes.
    void Start(const std::string& dictionary) {
        reader.dictionary = dictionary;
        engine.runtime().add(reader);
        engine.start();
    }
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    XmlReader reader;
};

TEST_F(WordingTest, EveryLanguageAgreesWithItsCount) {
    Start(ReadWholeFile(GameLanguageFile()));
    struct Case {
        int language;
        int count;
        const char* players;   // after the number of players who found a logo
        const char* found;     // after "N / M"
        const char* locked;    // a locked level that needs `count` more finds
    };
    // The counts sit on the edges of each language's rule. In French and Portuguese 0 takes the
    // singular, while in English it takes the plural. 21 and 11 end in 1 but are still plural, so
    // the whole number decides and not its last digit.
    const Case cases[] = {
        {0, 0, "joueur l'a trouvé", "trouvé", "Trouvez 0 logo de plus"},
        {0, 1, "joueur l'a trouvé", "trouvé", "Trouvez 1 logo de plus"},
        {0, 2, "joueurs l'ont trouvé", "trouvés", "Trouvez 2 logos de plus"},
        {1, 0, "players found it", "found", "Find 0 more logos"},
        {1, 1, "player found it", "found", "Find 1 more logo"},
        {1, 21, "players found it", "found", "Find 21 more logos"},
        {2, 1, "jugador lo encontró", "encontrado", "Encuentra 1 logo más"},
        {2, 5, "jugadores lo encontraron", "encontrados", "Encuentra 5 logos más"},
        {3, 1, "Spieler hat es gefunden", "gefunden", "Finde 1 weiteres Logo"},
        {3, 3, "Spieler haben es gefunden", "gefunden", "Finde 3 weitere Logos"},
        {4, 1, "giocatore l'ha trovato", "trovato", "Trova ancora 1 logo"},
        {4, 11, "giocatori l'hanno trovato", "trovati", "Trova altri 11 loghi"},
        {5, 0, "jogador o encontrou", "encontrado", "Encontre mais 0 logo"},
        {5, 1, "jogador o encontrou", "encontrado", "Encontre mais 1 logo"},
        {5, 100, "jogadores o encontraram", "encontrados", "Encontre mais 100 logos"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE("language " + std::to_string(item.language) + ", count " + std::to_string(item.count));
        // Switches the language directly, so the three texts below come from the language of this
        // row and not from the previous one.
        reader.ValueChangeCheck(item.language);
        // The third argument is the text used when the file has no matching form; here the forms
        // exist, so it must not show through.
        EXPECT_EQ(reader.CountWords("joueurs", item.count, reader.joueurs), item.players);
        EXPECT_EQ(reader.CountWords("count", item.count, reader.count), item.found);
        EXPECT_EQ(reader.LockedLevelText(item.count), item.locked);
    }
}

TEST_F(WordingTest, AFileWithoutTheFormsKeepsTheOldTextsAndItsTwentyKeys) {
    std::string language = "<language>";
    // Every text is its own key followed by "-0", so a wrong lookup names the key it came from.
    for (const std::string& key : kLanguageKeys) language += "<" + key + ">" + key + "-0</" + key + ">";
    Start("<languages>" + language + "</language></languages>");
    EXPECT_EQ(reader.CountWords("joueurs", 1, reader.joueurs), "joueurs-0");
    EXPECT_EQ(reader.CountWords("count", 2, reader.count), "count-0");
    // "trouvez-0", then the count 1, then "countNiv-0". The count is singular, but without
    // trouvezUn and countNivUn the ordinary pieces are used.
    EXPECT_EQ(reader.LockedLevelText(1), "trouvez-01countNiv-0");
    EXPECT_EQ(reader.ExtraText("titreCredits"), std::nullopt);
}

TEST_F(WordingTest, OtherElementsOfALanguageAreKeptApartFromTheTwentyKeys) {
    // The nested tag checks that inner text is joined across elements, "one only", and the loose
    // text and the comment check that things other than elements are passed over.
    Start(
        "<languages><language><joueurs>many</joueurs><joueursUn>one <b>only</b></joueursUn>"
        "<singulier>1</singulier>text<!-- c --></language>"
        "<language><joueurs>viele</joueurs></language></languages>");
    EXPECT_EQ(reader.joueurs, "many");
    EXPECT_EQ(reader.CountWords("joueurs", 1, reader.joueurs), "one only");
    // The plural form is missing: the twenty keys' text stands in.
    EXPECT_EQ(reader.CountWords("joueurs", 2, reader.joueurs), "many");
    reader.ValueChangeCheck(1);
    // The second language has no joueursUn, so its own "viele" is used even though the first
    // language does have a singular form.
    EXPECT_EQ(reader.CountWords("joueurs", 1, reader.joueurs), "viele") << "no fallback to another language";
    reader.ValueChangeCheck(7);   // outside the file: language 0, as UpdateLangue reads
    EXPECT_EQ(reader.CountWords("joueurs", 1, reader.joueurs), "one only");
}

// A rule is a list of whole numbers separated by blanks. "1 x 2" passes over the word it cannot
// read and still matches 2, while "1x" is not taken as 1. "1" does not match 11, and an empty rule
// behaves like "1".
TEST(WordingRuleTest, TheSingularRuleListsItsCountsAndAnEmptyOneMeansOne) {
    struct Case {
        const char* rule;
        std::int64_t count;
        bool singular;
    } cases[] = {
        {"0 1", 0, true}, {"0 1", 1, true}, {"0 1", 2, false},  {" 1\n", 1, true}, {"1", 11, false},
        {"", 1, true},    {"", 0, false},   {"1 x 2", 2, true}, {"1x", 1, false},  {"-1", -1, true},
    };
    for (const auto& item : cases)
        EXPECT_EQ(wording::TakesSingular(item.rule, item.count), item.singular)
            << '"' << item.rule << "\" " << item.count;
}

// The number must start at the very first character, so a leading space gives nothing. The last
// value has twenty nines, more than 64 bits can hold, and gives nullopt rather than a wrapped
// number.
TEST(WordingRuleTest, ACountIsTheNumberAtTheStartOfItsText) {
    EXPECT_EQ(wording::LeadingCount("37 / 200"), 37);
    EXPECT_EQ(wording::LeadingCount("41"), 41);
    EXPECT_EQ(wording::LeadingCount(""), std::nullopt);
    EXPECT_EQ(wording::LeadingCount(" 4"), std::nullopt);
    EXPECT_EQ(wording::LeadingCount("99999999999999999999"), std::nullopt);
}

TEST(WordingRuleTest, FillReplacesTheNamesItKnowsAndKeepsTheRest) {
    // The return type is written out because "3" and nullopt have different types and could not be
    // deduced as one.
    auto lookup = [](const std::string& name) -> std::optional<std::string> {
        if (name == "niveau") return "3";
        return std::nullopt;
    };
    // An unknown name keeps its braces, and the final "{" with no closing brace is copied as it
    // stands.
    EXPECT_EQ(wording::Fill("Niveau {niveau}, {inconnu} {", lookup), "Niveau 3, {inconnu} {");
}

}   // namespace
}   // namespace emblem::testing
