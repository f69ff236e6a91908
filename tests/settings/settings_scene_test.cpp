// Languages and sound switches on the game's real scene and its own language file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>

#include "tests/settings/LanguageFile.h"
#include "tests/support/Fixture.h"

namespace emblem::testing {
namespace {

using engine::ui::NodeRef;

// Runs the real scene and compares what it shows with the language file as read by the test
// helpers, so a mistake in the game's reader cannot hide by appearing on both sides.
class SettingsSceneTest : public SceneTest {
protected:
    XmlReader& reader() { return scene().xmlReader; }
    ParametreManager& settings() { return scene().parametreManager; }

    // A switch's image sits inside the control that takes the tap.
    NodeRef ControlOf(const NodeRef& node) {
        // Begins at the node itself and climbs through its parents, so a node carrying its own
        // button is returned directly. When nothing is found the test is marked failed and an
        // empty reference comes back.
        for (engine::ui::Node* at = node.get(); at; at = at->parent())
            if (at->button) return at->ref();
        ADD_FAILURE() << "no control holds " << (node ? node->name : "<none>");
        return {};
    }

    // The position in the array is the language id: 0 French, 1 English, 2 Spanish, 3 German, 4
    // Italian, 5 Portuguese. WelcomeButtons keeps the same order, and the tests index both by id.
    std::array<NodeRef, 6> PanelButtons() {
        XmlReader& r = reader();
        return {r.imageButtonFra, r.imageButtonEng, r.imageButtonEsp,
                r.imageButtonAll, r.imageButtonIta, r.imageButtonPor};
    }
    std::array<NodeRef, 6> WelcomeButtons() {
        XmlReader& r = reader();
        return {r.imageButtonFraWelcome, r.imageButtonEngWelcome, r.imageButtonEspWelcome,
                r.imageButtonAllWelcome, r.imageButtonItaWelcome, r.imageButtonPorWelcome};
    }

    // Every text bound to a key shows that key's text in `language`.
    void ExpectTextsOf(const LanguageEntries& language) {
        XmlReader& r = reader();
        // Keys shown by exactly one text node. Pointers to the reader's members are stored, so
        // adding a key takes one more row.
        const std::pair<const char*, NodeRef*> single[] = {
            {"langues", &r.textlangues},    {"parametre", &r.textparametre}, {"langueActu", &r.textlangueActu},
            {"musique", &r.textmusique},    {"sons", &r.textsons},           {"modes", &r.textmodes},
            {"series", &r.textseries},      {"drapeaux", &r.textdrapeaux},   {"jeuxMob", &r.textjeuxMob},
            {"films", &r.textfilms},        {"jeux", &r.textjeux},           {"credits", &r.textcredits},
            {"regleConf", &r.textregleConf}};
        for (const auto& [key, node] : single) {
            // An ASSERT inside a helper leaves only the helper, so after an unbound text the
            // calling test still goes on to its next line.
            ASSERT_TRUE(*node) << key << " is bound to no text";
            EXPECT_EQ(TextOf(*node), KeyText(language, key)) << key;
        }
        const std::pair<const char*, std::vector<NodeRef>*> lists[] = {
            {"jouer", &r.textjouer}, {"niveau", &r.textniveau}, {"joueurs", &r.textjoueurs}, {"count", &r.textcount}};
        for (const auto& [key, nodes] : lists) {
            // Without this an empty list would skip the loop below and pass unnoticed.
            EXPECT_FALSE(nodes->empty()) << key << " is bound to no text";
            for (const NodeRef& node : *nodes) EXPECT_EQ(TextOf(node), KeyText(language, key)) << key;
        }
        // These two are kept by the reader as plain strings, the pieces around a number, so they
        // are compared directly and not through a node.
        EXPECT_EQ(r.trouvez, KeyText(language, "trouvez"));
        EXPECT_EQ(r.countNiv, KeyText(language, "countNiv"));
    }

    // On an empty store every level but the first is locked; the fixture's thresholds are
    // 3 per level index (classic) and 2 (special mode).
    void ExpectLockedLevelTextsOf(const LanguageEntries& language) {
        // The plural pieces are enough here: the smallest thresholds are 3 and 2, so no level asks
        // for a single logo, which would use trouvezUn and countNivUn.
        const std::string before = KeyText(language, "trouvez"), after = KeyText(language, "countNiv");
        const auto& classic = game().State(false).progressTexts;
        const auto& modes = game().State(true).progressTexts;
        ASSERT_EQ(classic.size(), 10u);
        ASSERT_EQ(modes.size(), 5u);
        // Starts at 1 because the first level is open and shows no such text. Index 2 expects
        // `before`, then "6", then `after`; the special levels below would show "4" at the same
        // index.
        for (std::size_t i = 1; i < classic.size(); ++i)
            EXPECT_EQ(TextOf(classic[i]), before + std::to_string(3 * i) + after) << "classic level index " << i;
        for (std::size_t i = 1; i < modes.size(); ++i)
            EXPECT_EQ(TextOf(modes[i]), before + std::to_string(2 * i) + after) << "special level index " << i;
    }

    // Read through the helpers and not through the scene, and const, so switching language in the
    // game cannot change what is expected.
    const std::vector<LanguageEntries> languages = ReadLanguageEntries(ReadWholeFile(GameLanguageFile()));
};

TEST_F(SettingsSceneTest, FirstLaunchAppliesFrenchAndSavesIt) {
    Start();
    ASSERT_EQ(languages.size(), 6u);
    EXPECT_EQ(reader().currentLanguage, 0);
    EXPECT_EQ(prefs().get_int("RefLangue"), 0);
    EXPECT_EQ(reader().imageFlagsParametre->image->sprite, reader().imageFra);
    for (std::size_t id = 0; id < 6; ++id) {
        // Checking all six buttons also proves that the unselected ones are not highlighted.
        const engine::ui::Color expected = id == 0 ? reader().colorSelect : reader().colorNoSelect;
        EXPECT_EQ(PanelButtons()[id]->image->color, expected) << id;
        EXPECT_EQ(WelcomeButtons()[id]->image->color, expected) << id;
    }
    // If both colours were equal, the loop above would pass whatever was selected.
    EXPECT_NE(reader().colorSelect, reader().colorNoSelect);
    ExpectTextsOf(languages[0]);
    ExpectLockedLevelTextsOf(languages[0]);

    // The log is reduced to its texts so that two neighbouring lines can be checked: the event
    // name, then the id that was applied.
    std::vector<std::string> lines;
    for (const engine::LogLine& line : TakeLog()) lines.push_back(line.text);
    const auto change = std::find(lines.begin(), lines.end(), "LangueValueChange");
    ASSERT_NE(change, lines.end());
    // Guards the dereference below in case the event name is the last line logged.
    ASSERT_NE(change + 1, lines.end());
    EXPECT_EQ(*(change + 1), "0");
}

TEST_F(SettingsSceneTest, EveryLanguageButtonRewritesTheTextsAndBothLevelScreens) {
    Start();
    ASSERT_EQ(languages.size(), 6u);
    menu().EnterParametre();
    menu().EnterLangues();
    // The order makes every tap a real change: the scene starts at 0, no id follows itself, and
    // the run ends back at 0. Odd ids go through the languages panel and even ids through the
    // welcome panel, so both sets of buttons are used.
    for (int id : {3, 1, 5, 2, 4, 0}) {
        SCOPED_TRACE("language " + std::to_string(id));
        // The welcome panel (shown on first launch) and the languages panel both switch.
        const NodeRef button = (id % 2 ? PanelButtons() : WelcomeButtons())[static_cast<std::size_t>(id)];
        // Stops at once if the tap is not handled, since the text checks after it would only
        // repeat that one failure many times.
        ASSERT_EQ(Tap(button), engine::ui::TapResult::Handled);
        EXPECT_EQ(reader().currentLanguage, id);
        EXPECT_EQ(prefs().get_int("RefLangue"), id);
        EXPECT_EQ(button->image->color, reader().colorSelect);
        ExpectTextsOf(languages[static_cast<std::size_t>(id)]);
        ExpectLockedLevelTextsOf(languages[static_cast<std::size_t>(id)]);
    }
}

TEST_F(SettingsSceneTest, ARestartKeepsTheLanguageAndBothSwitches) {
    // A store on disk, unlike the in-memory one, outlives the engine, which is what lets this test
    // restart the game.
    const std::filesystem::path store = temp_.path() / "prefs.sqlite";
    auto opened = engine::try_open_sqlite_prefs(store);
    ASSERT_TRUE(opened) << opened.error();
    Start(opened.release());
    menu().EnterParametre();
    ASSERT_EQ(Tap(reader().imageButtonAllWelcome), engine::ui::TapResult::Handled);
    ASSERT_EQ(Tap(ControlOf(settings().imageSons)), engine::ui::TapResult::Handled);
    ASSERT_EQ(Tap(ControlOf(settings().imageMusique)), engine::ui::TapResult::Handled);
    Frames(1);
    // The scene is built on the engine, so it goes first. Both are gone before the store is opened
    // again, so what the second launch knows of the earlier taps comes from the file.
    scene_.reset();
    engine_.reset();

    auto reopened = engine::try_open_sqlite_prefs(store);
    ASSERT_TRUE(reopened) << reopened.error();
    Start(reopened.release());
    ASSERT_EQ(languages.size(), 6u);
    // 3 is German, the welcome button tapped before the restart. The flag and the button in the
    // settings panel must agree with it, though neither was touched.
    EXPECT_EQ(reader().currentLanguage, 3);
    EXPECT_EQ(reader().imageButtonAll->image->color, reader().colorSelect);
    EXPECT_EQ(reader().imageFlagsParametre->image->sprite, reader().imageAll);
    ExpectTextsOf(languages[3]);
    EXPECT_EQ(settings().imageSons->image->sprite, settings().sonsMute);
    EXPECT_EQ(settings().imageMusique->image->sprite, settings().musiqueMute);
    EXPECT_TRUE(settings().audioSourceSons->mute);
    EXPECT_TRUE(settings().audioSourceMusique->mute);

    // Switched back on, they stay on at the next launch too.
    menu().EnterParametre();
    Tap(ControlOf(settings().imageSons));
    Frames(1);
    scene_.reset();
    engine_.reset();
    Start(engine::try_open_sqlite_prefs(store).release());
    EXPECT_FALSE(settings().audioSourceSons->mute);
    EXPECT_EQ(settings().imageSons->image->sprite, settings().sonsOpen);
    // Only the sound switch was pressed in the second launch, so the music must still be muted in
    // the third; the two are saved separately.
    EXPECT_TRUE(settings().audioSourceMusique->mute);
}

TEST_F(SettingsSceneTest, AnUnusableLanguageFileStopsTheSceneNamingTheFileAndThePlace) {
    struct Case {
        const char* file;
        const char* text;
        int line;   // 0: no language, so no place to name
    };
    const Case cases[] = {
        {"broken.xml", "<languages>\n  <language>\n    <langues>x</langue>\n  </language>\n</languages>\n", 3},
        {"empty.xml", "<languages>\n  <langue/>\n</languages>\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = temp_.path() / c.file;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the scene is built from it.
        std::ofstream(file) << c.text;
        engine::Engine own(std::make_unique<engine::MemoryPrefs>());
        SceneOptions options;
        options.catalogue = catalogue_.file;
        options.language_file = file;
        options.data_folder = EMBLEM_DATA_DIR;
        options.generated_folder = EMBLEM_GENERATED_DATA_DIR;
        auto built = Scene::try_build(own, options);
        ASSERT_FALSE(built);
        const std::string& message = built.error();
        const std::size_t named = message.find(file.string() + ": ");
        ASSERT_NE(named, std::string::npos) << message;
        // Skips the path and the two characters ": " after it. In the first case the rest must
        // begin with "3:", a column and a description for LineOfPlace to return 3.
        const std::string rest = message.substr(named + file.string().size() + 2);
        if (c.line > 0) EXPECT_EQ(LineOfPlace(rest), c.line) << message;
        else EXPECT_NE(rest.find("\"language\""), std::string::npos) << message;
    }
}

}   // namespace
}   // namespace emblem::testing
