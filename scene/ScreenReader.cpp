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
    const std::string level = std::to_string(modes ? game.nivActu + 1 : game.nivActu);
    const std::string logo = std::to_string(game.numActu + 1);
    const std::string total = std::to_string(list ? list->size() : 0);
    const NodeRef& found = modes ? scene.inGameManager.objectWinModes : scene.inGameManager.objectWin;
    if (Shown(found)) {
        return Filled(
            texts, "ariaTrouve", "{niveau} {logo} / {total}: {nom}",
            {{"niveau", level}, {"logo", logo}, {"total", total}, {"nom", TextOf(game.State(modes).answerText)}});
    }
    std::int64_t letters = 0;
    if (list && game.numActu >= 0 && static_cast<std::size_t>(game.numActu) < list->size()) {
        const std::string& name = (*list)[static_cast<std::size_t>(game.numActu)].name;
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

}   // namespace

std::string LanguageCodeOf(const XmlReader& texts) {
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
    auto line = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    return LanguageCodeOf(scene.xmlReader) + "\n" + line(scene.xmlReader.ExtraTextOr("partageTexte", "")) + "\n" +
           line(DescribeScreen(scene));
}

}   // namespace emblem
