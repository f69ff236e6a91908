// The line the web page's screen-reader region reads, screen by screen, in two languages.
#include "scene/ScreenReader.h"
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

class ScreenReaderTest : public SceneTest {};

TEST_F(ScreenReaderTest, NamesTheScreenTheLevelAndThePuzzleState) {
    Start();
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
    TapChild(game().State(false).grid, "2");   // "AB CD": four letters and a blank
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, logo 3 sur 20, 4 lettres, 0 placée");
    TapChild(game().State(false).pool, "0");
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, logo 3 sur 20, 4 lettres, 1 placée");
    TapChild(game().State(false).pool, "1");
    EXPECT_EQ(DescribeScreen(scene()), "Niveau 1, logo 3 sur 20, 4 lettres, 2 placées");

    scene().xmlReader.ValueChangeCheck(1);
    EXPECT_EQ(DescribeScreen(scene()), "Level 1, logo 3 of 20, 4 letters, 2 placed");
    inGame().Win();
    EXPECT_EQ(DescribeScreen(scene()), "Level 1, logo 3 of 20, found: AB CD");
    EXPECT_EQ(PageWords(scene()), "en\nCan you name this logo?\nLevel 1, logo 3 of 20, found: AB CD");

    scene().xmlReader.ValueChangeCheck(3);
    EXPECT_EQ(LanguageCodeOf(scene().xmlReader), "de");
    scene().xmlReader.ValueChangeCheck(12);
    EXPECT_EQ(LanguageCodeOf(scene().xmlReader), "fr");
}

}   // namespace
}   // namespace emblem::testing
