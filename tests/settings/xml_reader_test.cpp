// XmlReader on a small hand-made rig: twelve button images, the flag image and one UI text
// per key, on an engine with in-memory saved preferences and no GameManager.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/engine.h"
#include "menus/XmlReader.h"
#include "tests/settings/LanguageFile.h"

namespace emblem::testing {
namespace {

using engine::ui::Color;
using engine::ui::NodeRef;

// The three tints differ from one another, so an image's colour tells whether the reader selected
// it, deselected it or left it alone.
constexpr Color kSelect{1, 0.75f, 0.25f, 1};
constexpr Color kNoSelect{0.5f, 0.5f, 0.5f, 1};
constexpr Color kUntouched{0.1f, 0.2f, 0.3f, 0.4f};
// Indexed by language id: 0 French, 1 English, 2 Spanish, 3 German, 4 Italian, 5 Portuguese. The
// pointer list in the fixture's constructor and both halves of Buttons() keep this order, so all
// three have to change together.
const std::array<std::string, 6> kFlags = {"flag-fr", "flag-en", "flag-es", "flag-de", "flag-it", "flag-pt"};

// "<language>" with every key as "<key>-<tag>", minus the keys in `missing`.
std::string Language(const std::string& tag, const std::vector<std::string>& missing = {}) {
    std::string xml = "<language>";
    // Tag and key both go into the text, so a wrong key and a wrong language are told apart:
    // Language("2") holds <langues>langues-2</langues>. A key in `missing` gets no element at all,
    // which is not the same as an empty one.
    for (const std::string& key : kLanguageKeys)
        if (std::find(missing.begin(), missing.end(), key) == missing.end())
            xml += "<" + key + ">" + key + "-" + tag + "</" + key + ">";
    return xml + "</language>";
}

// A language's id is its position in the file. Here the tag equals that position, so a text ending
// in "-4" proves that the fifth block was read.
std::string SixLanguages() {
    std::string xml = "<languages>";
    for (int id = 0; id < 6; ++id) xml += Language(std::to_string(id));
    return xml + "</languages>";
}

// Binds a reader to nodes that stand in for the settings screen, and gives the tests tables that
// pair each key with its field. The member order matters: `reader` is declared last, so it is
// destroyed first, before the nodes it refers to and the engine it was added to.
class XmlReaderTest : public ::testing::Test {
protected:
    // Only wires the reader. It is not added to the engine yet, so a test can still put a saved
    // language into the preferences before it calls Start().
    XmlReaderTest() {
        reader.colorSelect = kSelect;
        reader.colorNoSelect = kNoSelect;
        std::string* flags[] = {&reader.imageFra, &reader.imageEng, &reader.imageEsp,
                                &reader.imageAll, &reader.imageIta, &reader.imagePor};
        for (std::size_t id = 0; id < 6; ++id) *flags[id] = kFlags[id];
        reader.imageFlagsParametre = Image("Flag");
        for (NodeRef* button : Buttons()) *button = Image("Button");
        // The table is a temporary, but it holds pointers to the reader's own fields, so the
        // assignment through `node` binds the real field.
        for (auto& [key, node] : SingleTexts()) *node = Text(key);
        // Two nodes per list, so that a reader that fills only the first one fails.
        for (auto& [key, list] : ListTexts()) *list = {Text(key), Text(key)};
    }

    // The dictionary has to be in place before the reader is created, because creation already
    // applies the saved language. For the same reason a test sets "RefLangue" before this call,
    // not after it.
    void Start(const std::string& dictionary) {
        reader.dictionary = dictionary;
        engine.runtime().add(reader);
        engine.start();
    }

    // Six settings buttons, then the six welcome buttons, both in id order. So index % 6 is the
    // language: buttons 2 and 8 both belong to id 2.
    std::array<NodeRef*, 12> Buttons() {
        return {&reader.imageButtonFra,        &reader.imageButtonEng,        &reader.imageButtonEsp,
                &reader.imageButtonAll,        &reader.imageButtonIta,        &reader.imageButtonPor,
                &reader.imageButtonFraWelcome, &reader.imageButtonEngWelcome, &reader.imageButtonEspWelcome,
                &reader.imageButtonAllWelcome, &reader.imageButtonItaWelcome, &reader.imageButtonPorWelcome};
    }
    std::vector<std::pair<std::string, NodeRef*>> SingleTexts() {
        return {{"langues", &reader.textlangues},
                {"parametre", &reader.textparametre},
                {"langueActu", &reader.textlangueActu},
                {"musique", &reader.textmusique},
                {"sons", &reader.textsons},
                {"modes", &reader.textmodes},
                {"series", &reader.textseries},
                {"drapeaux", &reader.textdrapeaux},
                {"jeuxMob", &reader.textjeuxMob},
                {"films", &reader.textfilms},
                {"jeux", &reader.textjeux},
                {"credits", &reader.textcredits},
                {"regleConf", &reader.textregleConf}};
    }
    // Keys whose text is shown in several places. The reader holds a vector of nodes for each, and
    // every node in it must get the text.
    std::vector<std::pair<std::string, std::vector<NodeRef>*>> ListTexts() {
        return {{"jouer", &reader.textjouer},
                {"niveau", &reader.textniveau},
                {"joueurs", &reader.textjoueurs},
                {"count", &reader.textcount}};
    }
    // All 19 string fields. "trouvez" and "countNiv" are in neither node table, so their text is
    // checked through the string field alone.
    std::vector<std::pair<std::string, std::string*>> Strings() {
        return {{"langues", &reader.langues},    {"parametre", &reader.parametre}, {"langueActu", &reader.langueActu},
                {"musique", &reader.musique},    {"sons", &reader.sons},           {"jouer", &reader.jouer},
                {"modes", &reader.modes},        {"niveau", &reader.niveau},       {"joueurs", &reader.joueurs},
                {"count", &reader.count},        {"trouvez", &reader.trouvez},     {"countNiv", &reader.countNiv},
                {"series", &reader.series},      {"drapeaux", &reader.drapeaux},   {"jeuxMob", &reader.jeuxMob},
                {"films", &reader.films},        {"jeux", &reader.jeux},           {"credits", &reader.credits},
                {"regleConf", &reader.regleConf}};
    }

    // Goes through first_text() because the text component is on the "Label" child, not on the
    // bound node itself. The node must be bound and have a text, as nothing is checked here.
    static std::string Shown(const NodeRef& node) { return node->first_text()->text; }
    static Color Tint(const NodeRef* node) { return (*node)->image->color; }

    // Reading empties the unread log, so each call returns only what was written since the one
    // before. Lines of other levels are taken out too and dropped.
    std::vector<std::string> InfoLines() {
        std::vector<std::string> lines;
        for (const engine::LogLine& line : engine.log().take_unread())
            if (line.level == engine::LogLevel::Info) lines.push_back(line.text);
        return lines;
    }

    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    engine::ui::Node root{"root"};
    XmlReader reader;

private:
    NodeRef Image(const std::string& name) {
        engine::ui::Node& node = root.add_child(name);
        node.image.emplace();
        node.image->color = kUntouched;
        return node.ref();
    }
    // The text sits one level down, as in a labelled button.
    NodeRef Text(const std::string& name) {
        engine::ui::Node& node = root.add_child(name);
        node.add_child("Label").text.emplace();
        return node.ref();
    }
};

TEST_F(XmlReaderTest, CreationAppliesTheSavedLanguageAndLogsIt) {
    // A non-zero id, so the result can't be mistaken for the default language.
    engine.prefs().set_int("RefLangue", 4);
    Start(SixLanguages());

    EXPECT_EQ(reader.currentLanguage, 4);
    EXPECT_EQ(reader.langues, "langues-4");
    EXPECT_EQ(engine.prefs().get_int("RefLangue"), 4);
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"LangueValueChange", "4"}));
}

TEST_F(XmlReaderTest, ChoosingLogsThePreviousChoiceThenSavesTheNewOne) {
    Start(SixLanguages());
    // Throws away the two lines that creation logged, so that the next check sees only those of
    // ValueChangeCheck.
    InfoLines();

    reader.ValueChangeCheck(2);
    // The id in the log is the one saved before the call. Nothing was saved at first, which reads
    // as 0; the 2 shows up in the store now and in the log only at the next choice.
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"LangueValueChange", "0"}));
    EXPECT_EQ(engine.prefs().get_int("RefLangue"), 2);

    // The same language again re-applies everything; the second line shows that same id.
    reader.textlangues->first_text()->text = "scribbled";
    // Text, tint and flag are all spoiled by hand, so a reader that returned early on an unchanged
    // id would leave them spoiled and fail.
    reader.imageButtonEsp->image->color = kUntouched;
    reader.imageFlagsParametre->image->sprite = "";
    reader.ValueChangeCheck(2);
    EXPECT_EQ(InfoLines(), (std::vector<std::string>{"LangueValueChange", "2"}));
    EXPECT_EQ(Shown(reader.textlangues), "langues-2");
    EXPECT_EQ(Tint(&reader.imageButtonEsp), kSelect);
    EXPECT_EQ(reader.imageFlagsParametre->image->sprite, "flag-es");
}

TEST_F(XmlReaderTest, TintsTheTwoButtonsOfTheChosenLanguageAndShowsItsFlag) {
    Start(SixLanguages());
    const auto buttons = Buttons();
    // One reader goes through all the ids in turn, so each step also checks that the pair chosen
    // before goes back to kNoSelect.
    for (int id = 0; id < 6; ++id) {
        reader.ValueChangeCheck(id);
        EXPECT_EQ(reader.imageFlagsParametre->image->sprite, kFlags[static_cast<std::size_t>(id)]);
        for (std::size_t b = 0; b < buttons.size(); ++b) {
            // For id 4 this holds for buttons 4 and 10 and is false for the other ten.
            const bool chosen = static_cast<int>(b % 6) == id;
            EXPECT_EQ(Tint(buttons[b]), chosen ? kSelect : kNoSelect) << "language " << id << ", button " << b;
        }
    }
}

TEST_F(XmlReaderTest, EveryStringFieldAndBoundTextTakesItsKeysText) {
    Start(SixLanguages());
    reader.ValueChangeCheck(3);
    for (auto& [key, field] : Strings()) EXPECT_EQ(*field, key + "-3");
    for (auto& [key, node] : SingleTexts()) EXPECT_EQ(Shown(*node), key + "-3");
    for (auto& [key, list] : ListTexts())
        for (const NodeRef& node : *list) EXPECT_EQ(Shown(node), key + "-3") << key;
}

TEST_F(XmlReaderTest, AMissingKeyEmptiesOnlyThatTextInThatLanguage) {
    // Starts on the complete language, so that "credits" has a text to lose. Starting on language
    // 0 could not tell a cleared text from one that was never filled.
    engine.prefs().set_int("RefLangue", 1);
    Start("<languages>" + Language("0", {"credits"}) + Language("1") + "</languages>");
    ASSERT_EQ(Shown(reader.textcredits), "credits-1");

    reader.ValueChangeCheck(0);
    EXPECT_EQ(reader.credits, "");
    EXPECT_EQ(Shown(reader.textcredits), "");
    // "regleConf" is there in language 0, so the gap in "credits" must not stop or shift the keys
    // around it.
    EXPECT_EQ(Shown(reader.textregleConf), "regleConf-0");

    reader.ValueChangeCheck(1);
    EXPECT_EQ(Shown(reader.textcredits), "credits-1");
}

TEST_F(XmlReaderTest, ReadsOnlyKeyElementsDirectlyInsideEachLanguage) {
    engine.prefs().set_int("RefLangue", 1);
    // Languages count in document order at whatever depth they are: the one under <root> is id 0
    // and the one inside <group><deeper> is id 1. Their attributes play no part in the id.
    Start(R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <language code="xx"><langues>first</langues></language>
  <group><deeper>
    <language ignored="yes">
      stray text
      <!-- a comment -->
      <titre>not a key</titre>
      <extra><musique>not direct</musique></extra>
      <langues>Line <b>bold</b>, <i>and <u>deep</u></i> end</langues>
      <sons><![CDATA[a < b]]></sons>
    </language>
  </deeper></group>
</root>)");

    // Text inside nested inline elements is joined in reading order, and the tags themselves
    // disappear.
    EXPECT_EQ(reader.langues, "Line bold, and deep end");
    EXPECT_EQ(reader.sons, "a < b");
    // <musique> sits inside <extra>, not directly inside the language, so the key counts as
    // missing and its field is empty.
    EXPECT_EQ(reader.musique, "");
    reader.ValueChangeCheck(0);
    EXPECT_EQ(reader.langues, "first");
}

// The controls only ever pass 0 to 5, but a damaged store can hold anything.
TEST_F(XmlReaderTest, AnIdOutsideTheFileFallsBackToLanguageZeroWithAWarning) {
    struct Case {
        std::int32_t id;
        bool tints;   // 0 to 5 still tint and show a flag; other ids touch no image
    };
    // The file below has languages 0 and 1 only. Id 2 is the mixed case: it has a button and a
    // flag but no texts, so images follow the id while texts fall back to language 0.
    for (const Case& c : {Case{9, false}, Case{-1, false}, Case{6, false}, Case{2, true}}) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        // Each case needs its own engine and reader, because the saved id is applied once, at
        // creation. The outer reader is not started in this test and only lends its nodes.
        engine::Engine own(std::make_unique<engine::MemoryPrefs>());
        XmlReader fresh;
        fresh.dictionary = "<languages>" + Language("0") + Language("1") + "</languages>";
        // Only three nodes are bound. The other node fields of `fresh` keep their defaults, so the
        // case also runs the reader with unbound images and texts.
        fresh.imageFlagsParametre = reader.imageFlagsParametre;
        fresh.imageButtonEsp = reader.imageButtonEsp;
        fresh.textlangues = reader.textlangues;
        fresh.imageEsp = "flag-es";
        fresh.colorSelect = kSelect;
        // The nodes are shared between cases, so marks left by an earlier case are wiped before
        // the next one starts.
        reader.imageButtonEsp->image->color = kUntouched;
        reader.imageFlagsParametre->image->sprite = "before";
        own.prefs().set_int("RefLangue", c.id);
        own.runtime().add(fresh);
        own.start();

        // The fallback changes the texts only. The reader and the store both keep the id as it was
        // saved and do not replace it with 0.
        EXPECT_EQ(fresh.currentLanguage, c.id);
        EXPECT_EQ(own.prefs().get_int("RefLangue"), c.id);
        EXPECT_EQ(Shown(fresh.textlangues), "langues-0");
        std::vector<std::string> warnings;
        for (const engine::LogLine& line : own.log().take_unread())
            if (line.level == engine::LogLevel::Warning) warnings.push_back(line.text);
        // Compares the whole list, so a second warning for the same start would fail as well.
        EXPECT_EQ(warnings, (std::vector<std::string>{"language " + std::to_string(c.id) +
                                                      " is not in the language file; using language 0"}));
        EXPECT_EQ(Tint(&reader.imageButtonEsp), c.tints ? kSelect : kUntouched);
        EXPECT_EQ(reader.imageFlagsParametre->image->sprite, c.tints ? "flag-es" : "before");
    }
}

TEST_F(XmlReaderTest, AReaderWithoutUsableLanguagesShowsNothingAndDoesNotCrash) {
    // Neither element is closed, so the dictionary doesn't parse and there is no language 0 to
    // fall back to.
    Start("<languages><language>");
    // Written after the start, so the empty text checked below can only come from
    // ValueChangeCheck.
    reader.textlangues->first_text()->text = "scene text";
    reader.ValueChangeCheck(0);
    EXPECT_EQ(reader.langues, "");
    EXPECT_EQ(Shown(reader.textlangues), "");
}

TEST(XmlReaderCheckDictionaryTest, AcceptsUsableFilesAndNamesWhatIsWrongWithOthers) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
        int line;   // the line the message names; 0: a missing language, no place
    };
    const Case cases[] = {
        {"one language at the root", "<language><langues>x</langues></language>", true, 0},
        {"languages deep inside", "<a><b><language/></b></a>", true, 0},
        {"mismatched closing tag", "<languages>\n  <language>\n    <langues>x</langue>\n", false, 3},
        {"unquoted attribute", "<languages>\n<language code=fr/>\n</languages>", false, 2},
        {"empty text", "", false, 1},
        {"no language element", "<languages><langue/></languages>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::Status checked = XmlReader::CheckDictionary(c.text);
        // An ASSERT ends the whole test, not just this case, so no place is looked for in the
        // message of a result that came out the wrong way.
        ASSERT_EQ(checked.ok(), c.accepted) << checked.error();
        if (c.accepted) continue;
        // A syntax error must give its place. A well-formed file without languages has no place to
        // give, so its message has to name the element in quotes.
        if (c.line > 0) EXPECT_EQ(LineOfPlace(checked.error()), c.line) << checked.error();
        else EXPECT_NE(checked.error().find("\"language\""), std::string::npos) << checked.error();
    }
}

}   // namespace
}   // namespace emblem::testing
