// The words beside the counts follow their number, the players' line hides while it has no
// number, and every control drawn only as an icon carries a caption in the player's language.
#include <fstream>

#include "scene/SceneBuilder.h"
#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

using engine::ui::Node;
using engine::ui::NodeRef;

// Checks the words the scene derives from its counts, the captions of its icon controls and the
// notice after a kept screenshot. The tests write a count or change the language, run at least one
// frame and then read the neighbouring texts. That frame is needed, since the wording is expected
// after it and not at the moment of the change. One scene serves all the cases of a test, so each
// case starts from the state the last one left.
class WordingSceneTest : public SceneTest {
protected:
    // Writes to the text component directly, past the game's rules, so any count can be tried
    // without playing up to it.
    void SetText(const NodeRef& node, const std::string& text) { node->first_text()->text = text; }
    Node* Sibling(const NodeRef& node, const char* name) { return node->parent()->find_child(name); }
};

TEST_F(WordingSceneTest, ThePlayersLineFollowsItsCountAndHidesWithoutOne) {
    Start();
    Tap(game().State(false).playButtons[0]);
    TapChild(game().State(false).grid, "0");
    const NodeRef count = inGame().textInfo;
    // The parent holds both the number and its words, so hiding it hides the two together.
    Node* line = count->parent();
    // The empty counts at both ends make the line appear after being hidden and hide again after
    // being shown, the second time in another language.
    struct Case {
        int language;
        const char* count;
        bool shown;
        const char* words;
    } cases[] = {
        {0, "", false, nullptr},   // being read, or nothing stored: the spinner alone
        {0, "1", true, "joueur l'a trouvé"},
        {0, "42", true, "joueurs l'ont trouvé"},
        {1, "1", true, "player found it"},
        {1, "2", true, "players found it"},
        {3, "", false, nullptr},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::to_string(item.language) + " '" + item.count + "'");
        scene().xmlReader.ValueChangeCheck(item.language);
        SetText(count, item.count);
        Frames(1);
        EXPECT_EQ(line->active, item.shown);
        // Cases with a hidden line have no expected words, as nobody sees them.
        if (item.words) {
            EXPECT_EQ(TextOf(Sibling(count, "Players")->ref()), item.words);
        }
        EXPECT_EQ(TextOf(count), item.count) << "the game's own text is left as it is";
    }
}

TEST_F(WordingSceneTest, TheFoundWordsAgreeWithTheOverallAndTheLevelCounts) {
    Start();
    const NodeRef overall = game().State(false).overallText;
    const NodeRef level = game().State(false).gridCount;
    // The number before the slash decides: 0 and 1 take the French singular, 2 and 37 the plural,
    // while 200 stays the same throughout.
    const std::tuple<const char*, const char*> cases[] = {
        {"0 / 200", "trouvé"}, {"1 / 200", "trouvé"}, {"2 / 200", "trouvés"}, {"37 / 200", "trouvés"}};
    for (const auto& [text, word] : cases) {
        SetText(overall, text);
        SetText(level, text);
        Frames(1);
        EXPECT_EQ(TextOf(Sibling(overall, "ProgressCaption")->ref()), word) << text;
        EXPECT_EQ(TextOf(Sibling(level, "Caption")->ref()), word) << text;
    }
}

TEST_F(WordingSceneTest, EveryIconOnlyControlHasACaptionInThePlayersLanguage) {
    Start();
    // The inner index is the language, 0 for French and 1 for English, so each row names its node
    // twice.
    const std::pair<NodeRef, const char*> controls[][2] = {
        {{game().State(false).adButton, "Solution"}, {game().State(false).adButton, "Solve"}},
        {{game().buttonScreenshot, "Capture"}, {game().buttonScreenshot, "Snapshot"}},
        {{game().State(false).left, "Précédent"}, {game().State(false).left, "Previous"}},
        {{game().State(true).right, "Suivant"}, {game().State(true).right, "Next"}},
    };
    // These three are reached by their names in the tree, so renaming a node on the way means
    // changing the path here as well.
    Node* settings = scene().root().find_child("MainMenu")->find_child("ButtonSettings");
    Node* star = FindPath(scene().root(), "MainMenu/PanelSettings/Card/ButtonCredits");
    Node* back = FindPath(scene().root(), "PuzzleClassic/ButtonBack");
    ASSERT_TRUE(settings && star && back);
    for (int language : {0, 1}) {
        scene().xmlReader.ValueChangeCheck(language);
        Frames(1);
        for (const auto& pair : controls) {
            const auto& [node, caption] = pair[language];
            EXPECT_EQ(TextOf(node->find_child("Caption")->ref()), caption);
        }
        EXPECT_EQ(TextOf(settings->find_child("Caption")->ref()), language ? "Settings" : "Paramètres");
        // Here the text is read from the button found by the path, not from a child named
        // "Caption".
        EXPECT_EQ(TextOf(star->ref()), language ? "Credits" : "Crédits");
        EXPECT_EQ(TextOf(back->find_child("Caption")->ref()), language ? "Back" : "Retour");
    }
}

TEST_F(WordingSceneTest, AKeptScreenshotIsAnnouncedWithItsPlaceForAFewSeconds) {
    Start();
    Node* notice = scene().root().find_child("CaptureNotice");
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->active);
    const std::filesystem::path written = temp_.path() / "Screen.png";
    // Keeping the capture succeeds with these three letters as content, so the test needs no real
    // picture.
    std::ofstream(written) << "png";
    // Sends the kept picture into the test's own temporary folder, which also makes the path in
    // the notice predictable.
    engine().device().set_pictures_folder(temp_.path() / "Pictures");
    ASSERT_TRUE(engine().device().keep_capture(written).ok());
    Frames(1);
    EXPECT_TRUE(notice->active);
    const std::string text = TextOf(notice->ref());
    // A prefix check: what follows "Emblem " in the file name is left open.
    EXPECT_EQ(text.rfind("Image enregistrée dans " + (temp_.path() / "Pictures" / "Emblem ").string(), 0), 0u) << text;
    // The notice must still show 181 frames after the capture and be gone after 361; the exact
    // moment between them is not fixed.
    Frames(2 * 90);
    EXPECT_TRUE(notice->active);
    Frames(2 * 90);
    EXPECT_FALSE(notice->active);
}

}   // namespace
}   // namespace emblem::testing
