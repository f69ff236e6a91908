// A catalogue of another shape: a third category and an eleventh level are rows of data, played
// by the rules alone (no scene) on widgets made here, with the registry names they get.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "game/ArchiveManager.h"
#include "game/GameManager.h"
#include "game/InGameManager.h"
#include "scene/Defs.h"

namespace {

using namespace emblem;
using engine::ui::Node;
using engine::ui::NodeRef;

// The prefixes are completed with numbers when a key is used: logo 2 of level 1 is saved as
// isLogoFlagsniv1lock2, and the unlock mark of level 2 as isUnlockFlagsNiv2. The per-level count
// takes the level's index instead, so level 1 counts under LogosCountDeblockOnNivFlags0.
constexpr Category kFlags{false,
                          3,
                          "isLogoFlagsniv",
                          "isUnlockFlagsNiv",
                          "LogosCountDeblockOnNivFlags",
                          "LogosFindCountTotalFlags",
                          "StatsLogosFlags"};
// Names under which the category's fields appear in the registry, behind the class name. The first
// is a prefix that gets the level number, as in GameManager.logosFlagsNiv3; BlocsNivFlags, for
// one, is used whole.
constexpr CategoryNames kFlagsNames{"logosFlagsNiv",
                                    INT32_MAX,
                                    "BlocsNivFlags",
                                    "ImageUnlockFlags",
                                    "ImageBlockFlags",
                                    "ButtonPlayFlags",
                                    "ColorFondNivFlags",
                                    "LogosCountDeblockOnNivFlags",
                                    "textLogoToFindFlags",
                                    "sliderLogoToFindFlags",
                                    "LogosCountFlagsToDeblock",
                                    "LogosFindCountTotalFlags",
                                    "textNBLogosDebloqueAllFlags",
                                    "ContentChoixLogoFlags",
                                    "textNBLogosFlagsDeblockChoix",
                                    "TextNiveauFlags",
                                    "imageShowLogoFlags",
                                    "textReponseFlags",
                                    "buttonLeftFlags",
                                    "buttonRightFlags",
                                    {"gridTrousL1Flags", "gridTrousL2Flags", "gridTrousL3Flags"},
                                    "choixLettresFlags",
                                    "buttonADSFlags"};

// `count` levels of `logos` two-letter logos each; level index i opens at a total of i.
std::vector<LevelSource> Levels(int count, int logos) {
    std::vector<LevelSource> levels;
    for (int level = 0; level < count; ++level) {
        LevelSource source{.threshold = level, .colour = engine::ui::kWhite, .logos = {}};
        for (int num = 0; num < logos; ++num) {
            // The first letter tells the level and the second the logo: level index 0, logo 2 is
            // "AM", and level index 10, logo 0 is "KK". Both stay capital letters only up to 26
            // levels and 16 logos.
            const std::string name = {static_cast<char>('A' + level), static_cast<char>('K' + num)};
            // The last text is the letter pool, split at blanks. It starts with the name's own
            // letters, "A M Q R S T U" for "AM", so tapping tokens 0 and 1 spells any name made
            // here. PlayFromGrid relies on that order.
            source.logos.push_back(Logos{"u.png", "l.png", name, std::string{name[0]} + " " + name[1] + " Q R S T U"});
        }
        levels.push_back(source);
    }
    return levels;
}

class CategoryShapeTest : public ::testing::Test {
protected:
    // Builds the rules without a scene: level data first, then widgets and templates, then the
    // links between the managers, and last the registry and the start. The categories are complete
    // before describe() runs, because the registry names the tests look up depend on the lists
    // they hold.
    void SetUp() override {
        game.State(false).Fill(Levels(11, 2));   // an eleventh classic level
        game.State(true).Fill(Levels(5, 2));
        CategoryState flags;
        flags.category = &kFlags;
        flags.names = &kFlagsNames;
        flags.Fill(Levels(3, 3));
        game.categories.push_back(flags);   // a third category

        // Runs over the stored states and by reference: push_back copied the local flags, so
        // widgets given to that one would never reach the game.
        for (CategoryState& state : game.categories) MakeWidgets(state);
        game.prefabLogoButton = build::AddButton(*templates, {.name = "Logo"}).ref();
        game.prefabLettreChoix = build::AddButton(*templates, {.name = "Letter", .label = true}).ref();
        game.prefabLettreReponse = build::AddButton(*templates, {.name = "Slot", .label = true}).ref();
        game.response.assign(24, NodeRef{});
        // The managers point at each other and at members of this fixture, which they do not
        // outlive.
        game.inGameManager = &inGame;
        inGame.gameManager = &game;
        archive.gameManager = &game;
        // Keeps each find for the tests to inspect. The category in a find is a reference, and the
        // tests compare its address with kFlags, which lives for the whole run.
        game.events.logoFound = [this](const GameEvents::Found& find) { finds.push_back(find); };

        engine.runtime().add(game);
        engine.runtime().add(inGame);
        game.describe(engine.registry().add_class("GameManager"));
        archive.describe(engine.registry().add_class("ArchiveManager"));
        inGame.describe(engine.registry().add_class("InGameManager"));
        engine.start();
    }

    // Gives a state one widget of each kind per level, so the lists share the level index:
    // progressTexts[1] belongs to level 2. The level lists must be filled before, since their
    // number sets how many widgets are made.
    void MakeWidgets(CategoryState& state) {
        Node& screen = root->add_child(std::string(state.names->blocks));
        for (int level = 0; level < state.Levels(); ++level) {
            state.blocks.push_back(build::AddImage(screen, {}).ref());
            state.decorations.push_back(build::AddImage(screen, {}).ref());
            state.locks.push_back(build::AddImage(screen, {}).ref());
            state.playButtons.push_back(build::AddButton(screen, {}).ref());
            state.progressTexts.push_back(build::AddText(screen, {}).ref());
            state.progressSliders.push_back(build::AddSlider(screen, {}).ref());
        }
        state.overallText = build::AddText(screen, {}).ref();
        state.grid = build::AddContainer(screen, {}).ref();
        state.gridCount = build::AddText(screen, {}).ref();
        state.gridLevel = build::AddText(screen, {}).ref();
        state.picture = build::AddImage(screen, {}).ref();
        state.answerText = build::AddText(screen, {}).ref();
        for (NodeRef& row : state.rows) row = build::AddContainer(screen, {}).ref();
        state.pool = build::AddContainer(screen, {}).ref();
    }

    // Taps logo `num` of the grid on screen, then its two letters (pool tokens 0 and 1).
    void PlayFromGrid(const CategoryState& state, int num) {
        // Guards the index below. A fatal failure leaves only this helper, not the test that
        // called it.
        ASSERT_GT(state.grid->children().size(), static_cast<std::size_t>(num));
        engine::ui::tap(*state.grid->children()[static_cast<std::size_t>(num)]);
        // The argument is the position in the pool, as text, not the letter. The second tap
        // completes the two-letter name and with it the find.
        inGame.OnSelectedLLettre("0");
        inGame.OnSelectedLLettre("1");
    }

    static std::string Text(const NodeRef& node) { return node->first_text()->text; }

    // Preferences are held in memory, and the test framework makes a new fixture for each test, so
    // no saved find or unlock passes from one test to the next.
    engine::Engine engine{std::make_unique<engine::MemoryPrefs>()};
    std::unique_ptr<Node> root = std::make_unique<Node>("Root");
    std::unique_ptr<Node> templates = std::make_unique<Node>("Templates");
    GameManager game;
    InGameManager inGame;
    ArchiveManager archive;
    std::vector<GameEvents::Found> finds;
};

TEST_F(CategoryShapeTest, EveryLevelAndCategoryGetsItsRegistryNames) {
    // The lists of the second category are spread over two classes: level 2 is looked up under
    // GameManager and level 5 under ArchiveManager.
    for (const char* name : {"GameManager.logosNiv11", "GameManager.logosModesNiv2", "ArchiveManager.logosModesNiv5",
                             "GameManager.logosFlagsNiv3", "GameManager.BlocsNivFlags", "GameManager.gridTrousL3Flags",
                             "GameManager.LogosFindCountTotalFlags", "GameManager.LogosFindCountTotal"}) {
        EXPECT_NE(engine.registry().find_field(name), nullptr) << name;
    }
    // Level 12 and flags level 4 are one past the last level filled. The other two names have a
    // list, but under the other class: GameManager has no modes level 3, ArchiveManager no classic
    // level 11.
    for (const char* name : {"GameManager.logosNiv12", "GameManager.logosModesNiv3", "ArchiveManager.logosNiv11",
                             "GameManager.logosFlagsNiv4"}) {
        EXPECT_EQ(engine.registry().find_field(name), nullptr) << name;
    }
}

TEST_F(CategoryShapeTest, AThirdCategoryIsPlayedSavedAndCountedUnderItsOwnKeys) {
    const CategoryState& flags = game.categories[2];
    // Category index 2 and level index 0; the screen shows the level number, which is one higher.
    game.OpenGrid(2, 0);
    EXPECT_EQ(flags.grid->children().size(), 3u);
    EXPECT_EQ(Text(flags.gridLevel), "1");

    PlayFromGrid(flags, 2);
    EXPECT_EQ(game.nivActu, 1);
    EXPECT_EQ(game.numActu, 2);
    engine::Prefs& prefs = engine.prefs();
    EXPECT_EQ(prefs.get_int("isLogoFlagsniv1lock2"), 1);
    EXPECT_EQ(prefs.get_int("LogosFindCountTotalFlags"), 1);
    EXPECT_EQ(prefs.get_int("LogosCountDeblockOnNivFlags0"), 1);
    // The classic total must stay untouched by a find in another category.
    EXPECT_EQ(prefs.get_int("LogosFindCountTotal"), 0);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(&finds[0].category, &kFlags);
    EXPECT_TRUE(finds[0].firstFind);
    EXPECT_FALSE(finds[0].levelDone);
    // The find raises the total to 1, which meets the threshold of level index 1, and that is
    // level number 2.
    EXPECT_EQ(finds[0].opensLevel, 2);   // level 2 opens at a total of 1

    // Nothing redraws the screens here, so the test asks for it before reading marks and texts.
    // Level 3 needs a total of 2 and stays locked.
    game.RefreshLevelScreen(2);
    game.RefreshOverall(2);
    EXPECT_EQ(prefs.get_int("isUnlockFlagsNiv2"), 1);
    EXPECT_EQ(prefs.get_int("isUnlockFlagsNiv3"), 0);
    EXPECT_EQ(Text(flags.progressTexts[0]), "1 / 3");
    EXPECT_EQ(Text(flags.progressTexts[1]), "0 / 3");
    EXPECT_EQ(Text(flags.overallText), "1 / 9");   // the catalogue's own total
}

TEST_F(CategoryShapeTest, AnEleventhLevelOpensAndItsLastFindCompletesIt) {
    const CategoryState& classic = game.State(false);
    // Level index 10 has threshold 10, so this total just opens level 11. It is set after the
    // start in SetUp, hence the direct call of on_first_frame.
    engine.prefs().set_int("LogosFindCountTotal", 10);
    game.on_first_frame();
    EXPECT_EQ(engine.prefs().get_int("isUnlockNiv11"), 1);
    game.RefreshOverall(0);
    // The text counts logos marked as found, not the saved total of 10: none of the 11 x 2 logos
    // is marked yet.
    EXPECT_EQ(Text(classic.overallText), "0 / 22");

    // The argument is the level index as text, so "10" opens level 11.
    ASSERT_TRUE(engine.registry().call("GameManager.EnterChoixLogoClass", "10"));
    EXPECT_EQ(classic.grid->children().size(), 2u);
    EXPECT_EQ(Text(classic.gridLevel), "11");
    // The console names the list; the set-up recognises the level by it.
    ASSERT_TRUE(engine.registry().call("GameManager.GenerateGame", "1 GameManager.logosNiv11 false false"));
    EXPECT_EQ(game.nivActu, 11);
    // GenerateGame was asked for logo 1, so these taps find the second logo first. The puzzle is
    // then left, and the grid opened earlier serves for logo 0.
    inGame.OnSelectedLLettre("0");
    inGame.OnSelectedLLettre("1");
    inGame.QuitGame();
    PlayFromGrid(classic, 0);
    EXPECT_EQ(engine.prefs().get_int("isLogoniv11lock0"), 1);
    EXPECT_EQ(engine.prefs().get_int("isLogoniv11lock1"), 1);
    ASSERT_EQ(finds.size(), 2u);
    // One of the level's two logos was still open at the first find; the second find completes the
    // level, whatever the order they are found in.
    EXPECT_FALSE(finds[0].levelDone);
    EXPECT_TRUE(finds[1].levelDone);
    game.RefreshLevelScreen(0);
    game.RefreshOverall(0);
    EXPECT_EQ(Text(classic.overallText), "2 / 22");
}

}   // namespace
