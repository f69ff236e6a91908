/*
 * Turns the state of the scene into words for a screen reader. PageWords joins the language code,
 * the share text and DescribeScreen's sentence, which is picked by the menu's `where` number and
 * filled from the game's fields and from text already on screen. ControlsOnScreen works from the
 * node tree instead: it updates the layout, walks the tree and keeps the buttons that a hit test
 * at their centre reaches, each with a name found in the nodes around it.
 */
#include "scene/ScreenReader.h"

#include <algorithm>

#include "game/UiAccess.h"
#include "menus/Wording.h"
#include "scene/Scene.h"

namespace emblem {

namespace {

using engine::ui::NodeRef;

std::string TextOf(const NodeRef& node) {
    const engine::ui::Text* text = node ? node->first_text() : nullptr;
    return text ? text->text : std::string();
}

bool Shown(const NodeRef& node) { return node && node->active_in_hierarchy(); }

// "7 / 20" as its two numbers.
std::pair<std::string, std::string> Fraction(const NodeRef& node) {
    // In "7 / 20" the separator is at 1, so the second number starts at 1 + 3 = 4. Text without a
    // separator comes back whole as the first half, with an empty second.
    const std::string text = TextOf(node);
    const std::size_t slash = text.find(" / ");
    if (slash == std::string::npos) return {text, ""};
    return {text.substr(0, slash), text.substr(slash + 3)};
}

std::string Filled(const XmlReader& texts, const char* key, const std::string& fallback,
                   const std::vector<std::pair<std::string, std::string>>& values) {
    return wording::Fill(texts.ExtraTextOr(key, fallback), [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& [known, value] : values)
            if (known == name) return value;
        return std::nullopt;
    });
}

std::string DescribePuzzle(const Scene& scene, bool modes) {
    const GameManager& game = scene.gameManager;
    const XmlReader& texts = scene.xmlReader;
    const std::vector<Logos>* list = game.State(modes).ListOf(game.nivActu);
    // nivActu counts from 1 in the classic category but from 0 in the modes, so only the modes add
    // one: 0 there is spoken as level 1.
    const std::string level = std::to_string(modes ? game.nivActu + 1 : game.nivActu);
    const std::string logo = std::to_string(game.numActu + 1);
    const std::string total = std::to_string(list ? list->size() : 0);
    const NodeRef& found = modes ? scene.inGameManager.objectWinModes : scene.inGameManager.objectWin;
    // The answer is put in the sentence only while the win object is shown; until then the player
    // hears letter counts, not the name.
    if (Shown(found)) {
        return Filled(
            texts, "ariaTrouve", "{niveau} {logo} / {total}: {nom}",
            {{"niveau", level}, {"logo", logo}, {"total", total}, {"nom", TextOf(game.State(modes).answerText)}});
    }
    // Stays 0 when the level has no list or numActu lies outside it.
    std::int64_t letters = 0;
    if (list && game.numActu >= 0 && static_cast<std::size_t>(game.numActu) < list->size()) {
        const std::string& name = (*list)[static_cast<std::size_t>(game.numActu)].name;
        // Blanks do not count as letters: "AB CD" is 5 characters less 1 blank, so 4. Counting
        // blanks by byte is exact because a UTF-8 blank is a single byte.
        letters = static_cast<std::int64_t>(uiaccess::CharacterCount(name)) -
                  static_cast<std::int64_t>(std::count(name.begin(), name.end(), ' '));
    }
    const std::int64_t placed = scene.inGameManager.lettreMise;
    return Filled(texts, "ariaPuzzle", "{niveau} {logo} / {total} {lettres} {placees}",
                  {{"niveau", level},
                   {"logo", logo},
                   {"total", total},
                   {"lettres", std::to_string(letters)},
                   {"motLettres", texts.CountWords("lettres", letters, "")},
                   {"placees", std::to_string(placed)},
                   {"motPlacees", texts.CountWords("placees", placed, "")}});
}

// A line of words: line breaks and runs of blanks read as one blank.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        // Drops a blank at the start or after another, so at most one is left at the end to
        // remove.
        if (blank && (line.empty() || line.back() == ' ')) continue;
        line += blank ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string ShownText(engine::ui::Node* node) {
    // A hidden node counts as having no words, so NameOf moves on to its next source.
    if (!node || !node->active_in_hierarchy()) return {};
    const engine::ui::Text* text = node->first_text();
    return text ? OneLine(text->text) : std::string();
}

// The caption under an icon, the row label beside a settings switch, else the control's text
// after the name and number of the block it is in ("Niveau 2, Jouer"); a logo of a grid, which
// shows no words, is "Logo N".
std::string NameOf(engine::ui::Node& control) {
    if (std::string caption = ShownText(control.find_child("Caption")); !caption.empty()) return caption;
    engine::ui::Node* parent = control.parent();
    if (!parent) return ShownText(&control);
    if (std::string label = ShownText(parent->find_child("Label")); !label.empty()) return label;
    std::string own = ShownText(&control);
    if (own.empty()) {
        const bool numbered =
            parent->name == "Logos" && !control.name.empty() &&
            std::all_of(control.name.begin(), control.name.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The grid names its buttons by logo index from 0, so "0" reads as "Logo 1". At most five
        // digits reach stoi, which keeps the value within an int; a longer name leaves the control
        // unnamed.
        return numbered && control.name.size() < 6 ? "Logo " + std::to_string(std::stoi(control.name) + 1) : own;
    }
    if (std::string block = ShownText(parent->find_child("Name")); !block.empty()) {
        if (std::string number = ShownText(parent->find_child("NumberBadge")); !number.empty()) block += " " + number;
        return block + ", " + own;
    }
    return own;
}

void CollectControls(engine::ui::Node& root, engine::ui::Node& node, std::vector<PageControl>& found) {
    if (!node.active) return;
    if (node.button && node.button->interactable) {
        const engine::ui::Rect& at = node.placed;
        const float x = at.x + at.width / 2, y = at.y + at.height / 2;
        // The centre decides: x = -40 with width 100 gives 10, which is still on the canvas.
        // Testing from the root, not from this node, lets whatever lies over that point anywhere
        // in the tree win and drop this control.
        if (x >= 0 && x < kCanvasWidth && y >= 0 && y < kCanvasHeight && engine::ui::hit_test(root, x, y) == &node) {
            if (std::string label = NameOf(node); !label.empty()) found.push_back({node.ref(), std::move(label)});
        }
    }
    for (const auto& child : node.children()) CollectControls(root, *child, found);
}

}   // namespace

std::string LanguageCodeOf(const XmlReader& texts) {
    // Indexed by currentLanguage, so the order must match the language ids.
    static constexpr const char* kCodes[] = {"fr", "en", "es", "de", "it", "pt"};
    const int id = texts.currentLanguage;
    return kCodes[id >= 0 && id < 6 ? id : 0];
}

std::string DescribeScreen(const Scene& scene) {
    const XmlReader& texts = scene.xmlReader;
    const GameManager& game = scene.gameManager;
    const MenuManager& menu = scene.menuManager;
    switch (menu.where) {
    case 1: return texts.parametre;
    case 2: return texts.langues;
    case 9: return texts.ExtraTextOr("titreCredits", texts.credits);
    case 3:
    case 6: {
        const bool modes = menu.where == 6;
        const auto [found, total] = Fraction(game.State(modes).overallText);
        return Filled(texts, "ariaNiveaux", "{categorie} {trouves} / {total}",
                      {{"categorie", modes ? texts.modes : texts.ExtraTextOr("ariaClassique", texts.jouer)},
                       {"trouves", found},
                       {"total", total}});
    }
    case 4:
    case 7: {
        const bool modes = menu.where == 7;
        const auto [found, total] = Fraction(game.State(modes).gridCount);
        return Filled(texts, "ariaGrille", "{niveau} {trouves} / {total}",
                      {{"niveau", TextOf(game.State(modes).gridLevel)}, {"trouves", found}, {"total", total}});
    }
    case 5: return DescribePuzzle(scene, false);
    case 8: return DescribePuzzle(scene, true);
    default:
        if (Shown(menu.panelWelcome)) return texts.ExtraTextOr("ariaBienvenue", "") + ". " + texts.regleConf;
        return texts.ExtraTextOr("ariaMenu", "");
    }
}

std::string PageWords(const Scene& scene) {
    // The result holds one text per line, so a line break inside a text would shift those after
    // it.
    auto line = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    return LanguageCodeOf(scene.xmlReader) + "\n" + line(scene.xmlReader.ExtraTextOr("partageTexte", "")) + "\n" +
           line(DescribeScreen(scene));
}

}   // namespace emblem

namespace emblem {

std::vector<PageControl> ControlsOnScreen(Scene& scene) {
    engine::ui::Node& root = scene.root();
    // CollectControls relies on `placed`, so the layout must be brought up to date before the
    // walk.
    engine::ui::update_layout(root, {0, 0, kCanvasWidth, kCanvasHeight});
    std::vector<PageControl> found;
    CollectControls(root, root, found);
    return found;
}

}   // namespace emblem
