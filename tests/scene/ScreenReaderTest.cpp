// The line the web page's screen-reader region reads, screen by screen, in two languages.
#include "scene/ScreenReader.h"
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

// Walks one scene through its menus, a level grid and a puzzle, and compares the words meant for
// assistive technology with exact texts at each stop. DescribeScreen gives one line for the screen
// in front, PageWords puts the language code and a sentence before it, and ControlsOnScreen lists
// labels with the nodes they stand for. The steps lean on one another: each expected text depends
// on the taps and language changes before it, so a step cannot be moved or dropped alone.
class ScreenReaderTest : public SceneTest {};

TEST_F(ScreenReaderTest, NamesTheScreenTheLevelAndThePuzzleState) {
    Start();
    // Finding the text at position 0 makes this a prefix check, so the rest of the welcome
    // sentence may change freely.
    EXPECT_EQ(DescribeScreen(scene()).rfind("Bienvenue. Les publicités de ce jeu", 0), 0u) << DescribeScreen(scene());
    menu().ContinueWelcome();
    EXPECT_EQ(DescribeScreen(scene()), "Menu principal");
    menu().EnterParametre();
    EXPECT_EQ(DescribeScreen(scene()), "Paramètres");
    menu().QuitParametre();

    menu().EnterChoixClassiques();
    EXPECT_EQ(DescribeScreen(scene()), "Catégorie classique, 0 sur 200 logos trouvés");
    Tap(game().State(false).playButtons[0]);
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, 0 sur 20 logos trouvés");
    // Grid children are named from zero, so child "2" is spoken as logo 3.
    TapChild(game().State(false).grid, "2");   // "AB CD": four letters and a blank
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, logo 3 sur 20, 4 lettres, 0 placée");
    TapChild(game().State(false).pool, "0");
    // French keeps the singular for 0 and 1 and takes the plural from 2, hence "1 placée" here and
    // "2 placées" after the next tap.
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, logo 3 sur 20, 4 lettres, 1 placée");
    TapChild(game().State(false).pool, "1");
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, logo 3 sur 20, 4 lettres, 2 placées");

    // Changing the language in the middle of a puzzle must keep its state: the two placed letters
    // are still counted.
    scene().xmlReader.ValueChangeCheck(1);
    EXPECT_EQ(DescribeScreen(scene()), "Level 1, logo 3 of 20, 4 letters, 2 placed");
    // Win ends the puzzle with only two of four letters placed; from then on the line gives the
    // answer instead of the letter counts.
    inGame().Win();
    EXPECT_EQ(DescribeScreen(scene()), "Level 1, logo 3 of 20, found: AB CD");
    EXPECT_EQ(PageWords(scene()), "en\nCan you name this logo?\nLevel 1, logo 3 of 20, found: AB CD");

    scene().xmlReader.ValueChangeCheck(3);
    EXPECT_EQ(LanguageCodeOf(scene().xmlReader), "de");
    // No language has the index 12, and the result is French, not the German chosen just before.
    scene().xmlReader.ValueChangeCheck(12);
    EXPECT_EQ(LanguageCodeOf(scene().xmlReader), "fr");
}

std::vector<std::string> Labels(const std::vector<PageControl>& controls) {
    std::vector<std::string> labels;
    for (const PageControl& control : controls) labels.push_back(control.label);
    return labels;
}

TEST_F(ScreenReaderTest, NamesTheControlsATapCanReachOnTheScreenInFront) {
    Start();
    menu().ContinueWelcome();
    Frames(40);
    EXPECT_EQ(Labels(ControlsOnScreen(scene())), (std::vector<std::string>{"Paramètres", "Jouer", "Modes spéciaux"}));

    // A panel hides the menu under it; icon-only switches read as their row's label.
    menu().EnterParametre();
    scene().xmlReader.ValueChangeCheck(1);
    Frames(40);
    const auto settings = ControlsOnScreen(scene());
    EXPECT_EQ(Labels(settings),
              (std::vector<std::string>{"Back", "Sounds", "Music", "Animations", "Current language", "Credits"}));
    // Entry 3 is "Animations" in the list checked above. Tapping its node shows that the list
    // hands out the real control and not just a label.
    ASSERT_EQ(Tap(settings[3].node), engine::ui::TapResult::Handled);
    EXPECT_EQ(prefs().get_int("ReducedMotion"), 1);
    menu().QuitParametre();

    menu().EnterChoixClassiques();
    Frames(200);
    EXPECT_EQ(Labels(ControlsOnScreen(scene())), (std::vector<std::string>{"Back", "Level 1, Play"}));
    Tap(game().State(false).playButtons[0]);
    Frames(200);
    const auto grid = ControlsOnScreen(scene());
    // Back plus the 20 logos of the level; with Back at index 0, the index of an entry equals its
    // logo number.
    ASSERT_EQ(grid.size(), 21u);
    EXPECT_EQ(grid[3].label, "Logo 3");

    // On a puzzle the letters are named, and a placed letter is named in its slot.
    Tap(grid[3].node);
    Frames(200);
    auto puzzle = Labels(ControlsOnScreen(scene()));
    EXPECT_EQ(std::vector<std::string>(puzzle.begin(), puzzle.begin() + 6),
              (std::vector<std::string>{"Back", "Solve", "Snapshot", "Previous", "Next", "A"}));
    TapChild(game().State(false).pool, "0");
    puzzle = Labels(ControlsOnScreen(scene()));
    EXPECT_EQ(puzzle[5], "A");   // the slot, before the pool's letters
    // Once placed, the letter is listed for its slot and no longer for the pool, so it is not read
    // twice.
    EXPECT_EQ(std::count(puzzle.begin(), puzzle.end(), "A"), 1);
}

}   // namespace
}   // namespace emblem::testing
