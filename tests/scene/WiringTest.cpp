// Every UI field and every reference between scene objects is set by the build.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "tests/scene/SceneTestSupport.h"

namespace emblem::testing {
namespace {

using engine::ui::Node;
using engine::ui::NodeRef;

// Tables of the current puzzle, filled by the game at run time.
const std::set<std::string> kRuntimeTables = {"GameManager.response", "GameManager.lettresChoix"};

// Any asks for no component: a field whose name gives no hint must still name an object, but its
// kind is not checked.
enum class Component { Any, Text, Image, Slider, Button };

// The component a field's object must carry, read from the field's name.
Component ComponentFor(std::string_view field) {
    // Field names differ in their capitals, as in "ImageBlock" and "imageButtonFra". The lowered
    // copy lets one prefix cover both.
    std::string lower(field);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto starts = [&](std::string_view prefix) { return lower.starts_with(prefix); };
    if (starts("text")) return Component::Text;
    if (starts("slider")) return Component::Slider;
    // The start of the name decides, not a word inside it: "imageButtonFra" asks for an image
    // here, and its button is checked in the language button test.
    if (starts("image") || starts("blocsniv") || starts("rawimage")) return Component::Image;
    if (starts("button") || starts("prefab")) return Component::Button;
    return Component::Any;
}

// Looks at the node itself, not at its children, so a field naming the parent of a text does not
// count as a text.
bool Carries(const Node& node, Component component) {
    switch (component) {
    case Component::Any: return true;
    case Component::Text: return node.text.has_value();
    case Component::Image: return node.image.has_value();
    case Component::Slider: return node.slider.has_value();
    case Component::Button: return node.button.has_value();
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new kind is not handled.
    return false;
}

// Follows the parents up to the node that has none; a node without a parent is its own top.
// Comparing the result with the root or the templates tells which tree an object is in.
const Node* TopOf(const Node& node) {
    const Node* top = &node;
    while (top->parent()) top = top->parent();
    return top;
}

// The screen layer (a child of the root) an object belongs to, or nullptr.
const Node* LayerOf(const Node& node, const Node& root) {
    // Climbs until the parent is the root. The root itself and objects of the template tree end at
    // a node without a parent, which gives nullptr.
    const Node* layer = &node;
    while (layer->parent() && layer->parent() != &root) layer = layer->parent();
    return layer->parent() == &root ? layer : nullptr;
}

// Builds a new scene for each test. The scene belongs to built_, and scene_ only points into it,
// so a test must not call Build() again and go on using scene_.
class WiringTest : public OwnSceneTest {
protected:
    void SetUp() override {
        auto& built = Build();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use scene_
        // without a null check.
        ASSERT_TRUE(built) << built.error();
        scene_ = built.value().get();
    }

    // Every UI object named by a field: "Class.field" or "Class.field[i]" -> object.
    std::map<std::string, const NodeRef*> UiFields() const {
        std::map<std::string, const NodeRef*> fields;
        for (std::string_view class_name : kSceneClasses) {
            const engine::ClassInfo* info = engine_->registry().find_class(class_name);
            // A class missing from the registry is skipped here and reported by
            // EverySceneClassIsDescribed.
            if (!info) continue;
            // A field is described by a variant of pointers. Only single node references and lists
            // of them are collected; other kinds of field are passed over.
            for (const auto& [name, ref] : info->fields()) {
                const std::string qualified = std::string(class_name) + "." + name;
                if (const auto* single = std::get_if<NodeRef*>(&ref)) fields[qualified] = *single;
                if (const auto* list = std::get_if<std::vector<NodeRef>*>(&ref);
                    list && !kRuntimeTables.contains(qualified)) {
                    // An empty list adds no entries, so it would go unnoticed by the tests that
                    // loop over this map. The lengths are checked in
                    // PerLevelListsHoldOneObjectPerLevel.
                    for (std::size_t i = 0; i < (*list)->size(); ++i) {
                        // The address points into the scene's own vector and stays valid only as
                        // long as that vector does not grow or shrink.
                        fields[qualified + "[" + std::to_string(i) + "]"] = &(**list)[i];
                    }
                }
            }
        }
        return fields;
    }

    Scene* scene_ = nullptr;
};

TEST_F(WiringTest, EverySceneClassIsDescribed) {
    for (std::string_view class_name : kSceneClasses) {
        EXPECT_NE(engine_->registry().find_class(class_name), nullptr) << class_name;
    }
}

TEST_F(WiringTest, EveryUiFieldNamesAnObjectOfItsKindInTheDrawnTreeOrAmongTheTemplates) {
    const auto fields = UiFields();
    // Guards the loop below, which would pass without checking anything if the registry described
    // no fields.
    ASSERT_GT(fields.size(), 100u);
    for (const auto& [name, ref] : fields) {
        SCOPED_TRACE(name);
        // Both checks are fatal because the lines below dereference the reference; the first bad
        // field therefore ends the test.
        ASSERT_FALSE(ref->empty());
        ASSERT_TRUE(*ref);
        // Cuts off the class, so "GameManager.BlocsNiv[3]" becomes "BlocsNiv[3]". The index at the
        // end does not disturb the prefix rules.
        const std::string field = name.substr(name.find('.') + 1);
        EXPECT_TRUE(Carries(**ref, ComponentFor(field))) << "object " << (*ref)->name;
        // Templates are kept in a tree of their own, apart from the drawn root, so a prefab field
        // must end there and the others must not.
        const Node* expected_top = field.starts_with("prefab") ? &scene_->templates() : &scene_->root();
        EXPECT_EQ(TopOf(**ref), expected_top);
    }
}

TEST_F(WiringTest, NoTwoFieldsShareAnObjectAndEachCategoryKeepsToItsOwnScreens) {
    std::map<const Node*, std::string> owners;
    for (const auto& [name, ref] : UiFields()) {
        if (!*ref) continue;
        // emplace leaves an existing entry alone, so on a clash it->second still holds the field
        // that claimed the object first.
        const auto [it, fresh] = owners.emplace(ref->get(), name);
        EXPECT_TRUE(fresh) << name << " and " << it->second << " name the same object";

        // The twins of the two categories live on the screens of their own category.
        if (!name.starts_with("GameManager.") && !name.starts_with("InGameManager.")) continue;
        const Node* layer = LayerOf(**ref, scene_->root());
        // Templates lie under no screen and serve both categories, so they have no layer to
        // compare.
        if (!layer) continue;
        const bool modes_field = name.find("Modes") != std::string::npos;
        const bool modes_layer = layer->name.ends_with("Modes");
        // Comparing the two flags checks both directions: "BlocsNivModes" must lie on a layer
        // ending in "Modes", and "BlocsNiv" must not.
        EXPECT_EQ(modes_field, modes_layer) << name << " lies on " << layer->name;
    }
}

TEST_F(WiringTest, PerLevelListsHoldOneObjectPerLevel) {
    const GameManager& game = scene_->gameManager;
    // Ten classic levels and five special ones. lettresChoix is left out of UiFields as a run-time
    // table, yet its 21 places must exist as soon as the scene is built.
    const struct {
        const char* name;
        std::size_t length;
        std::size_t expected;
    } lists[] = {
        {"BlocsNiv", game.State(false).blocks.size(), 10},
        {"BlocsNivModes", game.State(true).blocks.size(), 5},
        {"ImageUnlock", game.State(false).decorations.size(), 10},
        {"ImageUnlockModes", game.State(true).decorations.size(), 5},
        {"ImageBlock", game.State(false).locks.size(), 10},
        {"ImageBlockModes", game.State(true).locks.size(), 5},
        {"ButtonPlay", game.State(false).playButtons.size(), 10},
        {"ButtonPlayModes", game.State(true).playButtons.size(), 5},
        {"textLogoToFindClass", game.State(false).progressTexts.size(), 10},
        {"textLogoToFindModes", game.State(true).progressTexts.size(), 5},
        {"sliderLogoToFindClass", game.State(false).progressSliders.size(), 10},
        {"sliderLogoToFindModes", game.State(true).progressSliders.size(), 5},
        {"LogosCountDeblockOnNiv", game.State(false).found.size(), 10},
        {"LogosCountDeblockOnNivModes", game.State(true).found.size(), 5},
        {"lettresChoix", game.lettresChoix.size(), 21},
    };
    for (const auto& list : lists) EXPECT_EQ(list.length, list.expected) << list.name;

    // The pieces of one level block belong to that block.
    for (bool modes : {false, true}) {
        const auto& blocks = modes ? game.State(true).blocks : game.State(false).blocks;
        // The lists run in parallel: entry i of each one belongs to block i.
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE((modes ? "special block " : "classic block ") + std::to_string(i));
            for (const NodeRef* piece :
                 {&(modes ? game.State(true).decorations : game.State(false).decorations)[i],
                  &(modes ? game.State(true).locks : game.State(false).locks)[i],
                  &(modes ? game.State(true).playButtons : game.State(false).playButtons)[i],
                  &(modes ? game.State(true).progressTexts : game.State(false).progressTexts)[i],
                  &(modes ? game.State(true).progressSliders : game.State(false).progressSliders)[i]}) {
                // Asks for the direct parent, so a piece wrapped in another node inside its block
                // fails too.
                EXPECT_EQ((*piece)->parent(), blocks[i].get()) << (*piece)->name;
            }
        }
    }
}

TEST_F(WiringTest, TheTwelveLanguageButtonsAreDistinctAndInTheirPanels) {
    const XmlReader& texts = scene_->xmlReader;
    // Both arrays name the languages in the same order, so one index stands for the same language
    // in either panel.
    const NodeRef* settings[] = {&texts.imageButtonFra, &texts.imageButtonEng, &texts.imageButtonEsp,
                                 &texts.imageButtonAll, &texts.imageButtonIta, &texts.imageButtonPor};
    const NodeRef* welcome[] = {&texts.imageButtonFraWelcome, &texts.imageButtonEngWelcome,
                                &texts.imageButtonEspWelcome, &texts.imageButtonAllWelcome,
                                &texts.imageButtonItaWelcome, &texts.imageButtonPorWelcome};
    auto inside = [](const NodeRef& button, const NodeRef& panel) {
        // Climbs from the button, so it may be nested at any depth below the panel.
        for (const Node* node = button.get(); node; node = node->parent())
            if (node == panel.get()) return true;
        return false;
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(inside(*settings[i], scene_->menuManager.panelLangues)) << i;
        EXPECT_TRUE(inside(*welcome[i], scene_->menuManager.panelWelcome)) << i;
        ASSERT_TRUE((*settings[i])->button && (*welcome[i])->button) << i;
    }
}

TEST_F(WiringTest, SceneObjectsReferToEachOther) {
    Scene& s = *scene_;
    // Addresses are compared, so a link to an equal object outside this scene would not pass.
    EXPECT_EQ(s.gameManager.inGameManager, &s.inGameManager);
    EXPECT_EQ(s.archiveManager.gameManager, &s.gameManager);
    EXPECT_EQ(s.inGameManager.gameManager, &s.gameManager);
    EXPECT_EQ(s.menuManager.gameManager, &s.gameManager);
    EXPECT_EQ(s.menuManager.inGameManager, &s.inGameManager);
    EXPECT_EQ(s.xmlReader.gameManager, &s.gameManager);
    EXPECT_EQ(s.adsManager.inGameManager, &s.inGameManager);
    EXPECT_EQ(s.adsManager.menuManager, &s.menuManager);
    // What the rules announce reaches the menus, the sounds, the services and the texts.
    const GameEvents& events = s.gameManager.events;
    // Shows only that each event has a receiver; none is called here.
    EXPECT_TRUE(events.puzzleOpened && events.gridOpened && events.puzzleClosed && events.letterPlaced &&
                events.wrongAnswer && events.logoFound && events.readFindCount && events.addFind &&
                events.statisticChanged && events.lockedLevelText);
}

TEST_F(WiringTest, NoControlIsBoundToAnOperationNobodyOffers) {
    // Reads what the build left in the log. Only lines of level Error fail the test; milder ones
    // are let through.
    for (const auto& line : engine_->log().unread()) {
        EXPECT_NE(line.level, engine::LogLevel::Error) << line.text;
    }
}

TEST_F(WiringTest, TheSceneStartsOnTheMainMenuWithOnlyLevelOneOpen) {
    const GameManager& game = scene_->gameManager;
    for (bool modes : {false, true}) {
        SCOPED_TRACE(modes ? "special mode" : "classic");
        const auto& colours = modes ? game.State(true).colours : game.State(false).colours;
        const auto& blocks = modes ? game.State(true).blocks : game.State(false).blocks;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // Only the first level of each category starts open: its play button shows, while its
            // lock and decoration are hidden. The other levels are the reverse.
            const bool open = i == 0;
            EXPECT_EQ((modes ? game.State(true).playButtons : game.State(false).playButtons)[i]->active, open) << i;
            EXPECT_EQ((modes ? game.State(true).locks : game.State(false).locks)[i]->active, !open) << i;
            EXPECT_EQ((modes ? game.State(true).decorations : game.State(false).decorations)[i]->active, !open) << i;
            // Works both ways: an open block wears its level's colour, and a closed one must wear
            // a different colour.
            EXPECT_EQ(blocks[i]->image->color == colours[i], open) << i;
        }
    }
    const MenuManager& menu = scene_->menuManager;
    EXPECT_FALSE(menu.panelParametre->active);
    EXPECT_FALSE(menu.panelLangues->active);
    EXPECT_FALSE(menu.panelCredits->active);
    // The welcome panel is the one panel open on a fresh start; it lies over the menu until the
    // player continues.
    EXPECT_TRUE(menu.panelWelcome->active);
    EXPECT_FALSE(scene_->inGameManager.objectWin->active);
    EXPECT_FALSE(scene_->inGameManager.objectWinModes->active);
    EXPECT_FALSE(scene_->playfabManager.notifObject->active);
}

}   // namespace
}   // namespace emblem::testing
