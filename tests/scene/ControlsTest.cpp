// Each control of the scene calls the operations it is bound to, with the right arguments.
#include "scene/SceneBuilder.h"
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

using engine::ui::Node;
using engine::ui::TapResult;

// Tests tap controls by path or by node. A tap counts as handled even if the bound call went
// wrong, so the tear-down looks through the log for failed bindings after each test.
class ControlsTest : public SceneTest {
protected:
    void TearDown() override {
        // Without an engine the scene was never started and there is no log to read.
        if (!engine_) return;
        // A binding whose call fails logs "Class.Operation ARGS: why".
        for (const auto& line : TakeLog()) {
            if (line.level != engine::LogLevel::Error) continue;
            for (std::string_view class_name : kSceneClasses) {
                // The dot ends the class name, so a class whose name merely begins with another's
                // is not mistaken for it.
                EXPECT_FALSE(line.text.starts_with(std::string(class_name) + ".")) << line.text;
            }
        }
    }
    // Starts with saved progress already in place.
    void StartWith(std::initializer_list<std::pair<const char*, int>> saved) {
        // The values go in before Start() takes over the store, so the scene finds them from its
        // first read. Afterwards the store is reached through prefs().
        auto prefs = std::make_unique<engine::MemoryPrefs>();
        for (const auto& [key, value] : saved) prefs->set_int(key, value);
        Start(std::move(prefs));
    }
    Node& Control(const std::string& path) {
        Node* node = FindPath(scene().root(), path);
        // Throwing stops the test with the path in its message, where a null node would crash it.
        if (!node) throw std::runtime_error("no object " + path);
        return *node;
    }
    TapResult TapPath(const std::string& path) { return Tap(Control(path).ref()); }
};

TEST_F(ControlsTest, PanelControlsOpenAndCloseThePanels) {
    Start();
    MenuManager& m = menu();
    // The steps form one sequence, each starting from the state the last one left. The settings
    // panel stays active beneath the languages and credits panels, so closing either returns to 1,
    // and closing settings returns to 0.
    const struct {
        const char* control;
        int where;
        bool settings, languages, credits;
    } steps[] = {
        {"MainMenu/ButtonSettings", 1, true, false, false},
        {"MainMenu/PanelSettings/Card/RowLanguage/ButtonLanguages", 2, true, true, false},
        {"MainMenu/PanelLanguages/Card/ButtonClose", 1, true, false, false},
        {"MainMenu/PanelSettings/Card/ButtonCredits", 9, true, false, true},
        {"MainMenu/PanelCredits/Card/ButtonClose", 1, true, false, false},
        {"MainMenu/PanelSettings/Card/ButtonClose", 0, false, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.control);
        EXPECT_EQ(TapPath(step.control), TapResult::Handled);
        EXPECT_EQ(m.where, step.where);
        EXPECT_EQ(m.panelParametre->active, step.settings);
        EXPECT_EQ(m.panelLangues->active, step.languages);
        EXPECT_EQ(m.panelCredits->active, step.credits);
    }
    // The welcome panel has been active all along; closing it must leave the position at 0.
    ASSERT_TRUE(m.panelWelcome->active);
    TapPath("MainMenu/PanelWelcome/Card/ButtonContinue");
    EXPECT_FALSE(m.panelWelcome->active);
    EXPECT_EQ(m.where, 0);
}

TEST_F(ControlsTest, EachPlayButtonOpensItsOwnLevel) {
    // Enough found logos to open every level of both categories.
    StartWith({{"LogosFindCountTotal", 27}, {"LogosFindCountTotalModes", 8}});
    // The fixture's last classic level needs 9 * 3 = 27 found logos and the last special level 4 *
    // 2 = 8, which are exactly the saved totals.
    for (bool modes : {false, true}) {
        const auto& buttons = modes ? game().State(true).playButtons : game().State(false).playButtons;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE((modes ? "special level " : "classic level ") + std::to_string(i + 1));
            ASSERT_EQ(Tap(buttons[i]), TapResult::Handled);
            EXPECT_EQ(TextOf(modes ? game().State(true).gridLevel : game().State(false).gridLevel),
                      std::to_string(i + 1));
            // ListAt counts from zero and ListOf from one, so for i = 0 the calls are ListAt(0)
            // and ListOf(1), both meaning the first level.
            const auto* list = modes ? game().State(true).ListAt(static_cast<int>(i))
                                     : game().State(false).ListOf(static_cast<int>(i) + 1);
            ASSERT_NE(list, nullptr);
            // Grid cells are named by logo index, so "0" is the first logo of the level just
            // opened.
            Node* first = (modes ? game().State(true).grid : game().State(false).grid)->find_child("0");
            ASSERT_NE(first, nullptr);
            // Only the totals were saved, not which logos were found, so the cell still shows the
            // locked picture. Comparing it with this level's own list proves that the grid was
            // filled from the right level.
            EXPECT_EQ(first->image_at(2)->sprite, (*list)[0].spriteLock);
        }
    }
}

// Nothing is saved, so the total is 0 while the second levels need 3 and 2 found logos. The
// position must stay at 0 as well.
TEST_F(ControlsTest, ALockedLevelsPlayButtonCannotBeTapped) {
    Start();
    EXPECT_EQ(Tap(game().State(false).playButtons[1]), TapResult::Ignored);
    EXPECT_EQ(Tap(game().State(true).playButtons[1]), TapResult::Ignored);
    EXPECT_EQ(menu().where, 0);
}

TEST_F(ControlsTest, BackControlsRefreshTheLevelScreenLikeTheBackKey) {
    // Different counts, 5 and 4, are saved for the first level of each category; the test later
    // raises both to 6.
    StartWith({{"LogosCountDeblockOnNiv0", 5}, {"LogosCountDeblockOnNivModes0", 4}});
    for (bool modes : {false, true}) {
        SCOPED_TRACE(modes ? "special mode" : "classic");
        const std::string suffix = modes ? "Modes" : "Classic";
        Tap((modes ? game().State(true).playButtons : game().State(false).playButtons)[0]);
        TapChild(modes ? game().State(true).grid : game().State(false).grid, "0");
        // Positions run 3, 4, 5 for the classic levels, grid and puzzle, and 6, 7, 8 for the
        // special ones. Each back control lowers the position by one.
        ASSERT_EQ(menu().where, modes ? 8 : 5);

        // The puzzle's back control reloads the level screen before leaving the puzzle.
        prefs().set_int(modes ? "LogosCountDeblockOnNivModes0" : "LogosCountDeblockOnNiv0", 6);
        TapPath("Puzzle" + suffix + "/ButtonBack");
        // The count was changed in the store behind the game's back, so "6 / 20" can appear only
        // if the control read it again.
        EXPECT_EQ(TextOf((modes ? game().State(true).progressTexts : game().State(false).progressTexts)[0]), "6 / 20");
        EXPECT_EQ(menu().where, modes ? 7 : 4);
        // Leaving the puzzle must also drop the answer being looked for.
        EXPECT_FALSE(game().responseToFind.has_value());

        // The grid's back control writes the overall progress before the level screen returns.
        TapPath("Grid" + suffix + "/ButtonBack");
        // The total is out of all logos in the category: 10 levels of 20 make 200, and 5 levels of
        // 20 make 100.
        EXPECT_EQ(TextOf(modes ? game().State(true).overallText : game().State(false).overallText),
                  modes ? "6 / 100" : "6 / 200");
        EXPECT_EQ(menu().where, modes ? 6 : 3);
        // Returns to the main menu, so the second category starts from the same place as the
        // first.
        TapPath("Levels" + suffix + "/ButtonBack");
    }
}

// Starts at logo 0, steps right to 1 and left to 0 again, using each category's own pair of
// arrows.
TEST_F(ControlsTest, ArrowsStepToTheNeighbouringLogo) {
    Start();
    for (bool modes : {false, true}) {
        SCOPED_TRACE(modes ? "special mode" : "classic");
        Tap((modes ? game().State(true).playButtons : game().State(false).playButtons)[0]);
        TapChild(modes ? game().State(true).grid : game().State(false).grid, "0");
        ASSERT_EQ(game().numActu, 0);
        EXPECT_EQ(Tap(modes ? game().State(true).right : game().State(false).right), TapResult::Handled);
        EXPECT_EQ(game().numActu, 1);
        EXPECT_EQ(Tap(modes ? game().State(true).left : game().State(false).left), TapResult::Handled);
        EXPECT_EQ(game().numActu, 0);
        Back();
    }
}

// Each switch has to keep three things in step: the saved key (1 is muted, 0 is not), the source's
// mute flag and the picture on the button. Two taps check both directions and leave the switch as
// it was.
TEST_F(ControlsTest, SwitchesToggleSoundAndMusic) {
    Start();
    ParametreManager& settings = scene().parametreManager;
    const struct {
        const char* control;
        const char* key;
        engine::audio::Source* source;
        engine::ui::NodeRef image;
        const char* on;
        const char* off;
    } switches[] = {
        {"MainMenu/PanelSettings/Card/RowSound/ButtonSound", "SonIsMute", settings.audioSourceSons, settings.imageSons,
         "ui/sound-on", "ui/sound-off"},
        {"MainMenu/PanelSettings/Card/RowMusic/ButtonMusic", "MusiqueIsMute", settings.audioSourceMusique,
         settings.imageMusique, "ui/music-on", "ui/music-off"},
    };
    // The switches sit in the settings panel, so it is opened first.
    TapPath("MainMenu/ButtonSettings");
    for (const auto& entry : switches) {
        SCOPED_TRACE(entry.control);
        EXPECT_EQ(entry.image->image->sprite, entry.on);
        TapPath(entry.control);
        EXPECT_EQ(prefs().get_int(entry.key), 1);
        EXPECT_TRUE(entry.source->mute);
        EXPECT_EQ(entry.image->image->sprite, entry.off);
        TapPath(entry.control);
        EXPECT_EQ(prefs().get_int(entry.key), 0);
        EXPECT_FALSE(entry.source->mute);
        EXPECT_EQ(entry.image->image->sprite, entry.on);
    }
}

TEST_F(ControlsTest, EachLanguageButtonChoosesItsLanguage) {
    Start();
    // The position in this list is the language id: "Fra" is 0 and "Por" is 5. Reordering it would
    // break the checks below.
    const char* codes[] = {"Fra", "Eng", "Esp", "All", "Ita", "Por"};
    const XmlReader& texts = scene().xmlReader;
    TapPath("MainMenu/ButtonSettings");
    TapPath("MainMenu/PanelSettings/Card/RowLanguage/ButtonLanguages");
    // The same six buttons exist in both panels. The first pass ends on id 0 and the second begins
    // on id 5, so the first tap in the second panel changes the language too.
    for (const char* panel : {"PanelLanguages", "PanelWelcome"}) {
        // Backwards, so that each tap changes the language.
        for (int id = 5; id >= 0; --id) {
            // For id 5 in the first panel this gives
            // "MainMenu/PanelLanguages/Card/LanguageButtons/ButtonPor".
            const std::string path = std::string("MainMenu/") + panel + "/Card/LanguageButtons/Button" + codes[id];
            SCOPED_TRACE(path);
            Node& button = Control(path);
            Tap(button.ref());
            EXPECT_EQ(texts.currentLanguage, id);
            EXPECT_EQ(prefs().get_int("RefLangue"), id);
            // The tapped button itself must take the selected colour, besides the id being set and
            // saved.
            EXPECT_EQ(button.image->color, texts.colorSelect);
        }
    }
}

// The address has to be in the engine settings before the scene is built, because the build
// decides whether the link exists. Set credits_url first, then call Start().
class CreditsLinkTest : public ControlsTest {
protected:
    void BeforeBuild() override { engine().settings().credits_url = credits_url; }
    std::string credits_url;
};

TEST_F(CreditsLinkTest, TheLinkShowsOnlyForARealAddressAndOpensIt) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"https://example.org/emblem/credits", false},
        {"http://www.example.com/", false},
        {"ftp://games.test.fr/credits", false},
        {"https://games.studio.fr/emblem", true},
    };
    for (const auto& [url, shown] : cases) {
        SCOPED_TRACE(url);
        credits_url = url;
        // Each case starts a new scene, as the link cannot be added to or removed from one already
        // built.
        Start();
        TapPath("MainMenu/ButtonSettings");
        TapPath("MainMenu/PanelSettings/Card/ButtonCredits");
        EXPECT_EQ(menu().where, 9);
        engine::ui::Node* card = scene().root().find_child("MainMenu")->find_child("PanelCredits")->find_child("Card");
        engine::ui::Node* link = card->find_child("ButtonCreditsLink");
        // A hidden link is not an inactive node: it is absent from the card altogether, and
        // find_child returns null.
        ASSERT_EQ(link != nullptr, shown);
        Frames(1);
        EXPECT_EQ(TextOf(card->find_child("Title")->ref()), "Crédits");
        const std::string body = TextOf(scene().xmlReader.textcredits);
        for (const char* credit : {"Simple Icons", "flag-icons", "Quicksand", "CC0"})
            EXPECT_NE(body.find(credit), std::string::npos) << credit;
        EXPECT_EQ(body.find("Emblem"), std::string::npos) << "no placeholder team";
        // The remaining checks tap the link, and Control() would throw where there is none.
        if (!shown) continue;
        // Empties the list of opened addresses, so that the next read holds only what this tap
        // opened.
        engine().device().take_opened_urls();
        EXPECT_EQ(TapPath("MainMenu/PanelCredits/Card/ButtonCreditsLink"), TapResult::Handled);
        EXPECT_EQ(engine().device().take_opened_urls(), std::vector<std::string>{url});
        EXPECT_EQ(TextOf(link->ref()), std::string(url).substr(8));
    }
}

// The button belongs to the puzzle, so a logo is opened first. It must be inactive once tapped, or
// it would appear in the picture, and the capture must be waiting in the device under its file
// name.
TEST_F(ControlsTest, TheScreenshotControlCapturesTheScreenAndHidesItself) {
    Start();
    Tap(game().State(false).playButtons[0]);
    TapChild(game().State(false).grid, "0");
    EXPECT_EQ(Tap(game().buttonScreenshot), TapResult::Handled);
    EXPECT_FALSE(game().buttonScreenshot->active);
    EXPECT_EQ(engine().device().take_capture_request(), std::optional<std::string>("Screen.png"));
}

// Handled shows only that the tap reached the button. A failure inside the ads call would show up
// as an error line, which the tear-down looks for.
TEST_F(ControlsTest, AdButtonsReachTheAdsLayer) {
    Start();
    for (bool modes : {false, true}) {
        Tap((modes ? game().State(true).playButtons : game().State(false).playButtons)[0]);
        TapChild(modes ? game().State(true).grid : game().State(false).grid, "0");
        // With no ad loaded nothing is shown; the call itself must succeed (checked on tear-down).
        EXPECT_EQ(Tap(modes ? game().State(true).adButton : game().State(false).adButton), TapResult::Handled);
        Back();
    }
}

}   // namespace
}   // namespace emblem::testing
