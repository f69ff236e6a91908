#pragma once
// The interface texts in six languages, read from the XML language file.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/registry.h"
#include "engine/result.h"
#include "engine/runtime.h"
#include "engine/ui.h"

namespace emblem {

class GameManager;

class XmlReader : public engine::SceneObject {
public:
    using NodeRef = engine::ui::NodeRef;

    GameManager* gameManager = nullptr;
    std::string dictionary;   // the text of the XML language file
    std::int32_t currentLanguage = 0;
    NodeRef imageFlagsParametre;
    engine::ui::Color colorSelect{1, 1, 1, 1};
    engine::ui::Color colorNoSelect{1, 1, 1, 1};
    std::string imageFra, imageEng, imageEsp, imageAll, imageIta, imagePor;   // flag sprites
    NodeRef imageButtonFra, imageButtonEng, imageButtonEsp, imageButtonAll, imageButtonIta, imageButtonPor;
    NodeRef imageButtonFraWelcome, imageButtonEngWelcome, imageButtonEspWelcome, imageButtonAllWelcome,
        imageButtonItaWelcome, imageButtonPorWelcome;
    NodeRef textlangues, textparametre, textlangueActu, textmusique, textsons;
    std::vector<NodeRef> textjouer;
    NodeRef textmodes;
    std::vector<NodeRef> textniveau, textjoueurs, textcount;
    NodeRef textseries, textdrapeaux, textjeuxMob, textfilms, textjeux, textcredits, textregleConf;
    std::string langues, parametre, langueActu, musique, sons, jouer, modes, niveau, joueurs, count, trouvez, countNiv,
        series, drapeaux, jeuxMob, films, jeux, credits, regleConf;

    void on_create() override;   // reads the file, applies the saved language

    void ValueChangeCheck(std::int32_t IDlangue);
    void UpdateLangue();

    /// Checks that `text` is a usable language file (well-formed, at least one "language").
    /// The error says "LINE:COLUMN: what is wrong" or what is missing.
    static engine::Status CheckDictionary(const std::string& text);

    void describe(engine::ClassInfo& info);

    // Texts beyond the twenty keys (plural forms, captions, the credits' title ...). The file
    // may hold any other element in a language; those are kept here, apart from the twenty.

    /// The text of such a key in the language in use; nullopt when that language has none.
    std::optional<std::string> ExtraText(std::string_view key) const;
    /// ExtraText, or `fallback` when the language has none.
    std::string ExtraTextOr(std::string_view key, const std::string& fallback) const;
    /// The words after a count, agreeing with it: KEY + "Un" or KEY + "Plusieurs" as the
    /// language's "singulier" rule says; `fallback` when the language lacks that form.
    std::string CountWords(std::string_view key, std::int64_t count, const std::string& fallback) const;
    /// The text of a locked level that still needs `missing` finds: trouvez + N + countNiv,
    /// or trouvezUn + N + countNivUn where the count takes the singular and the file has them.
    std::string LockedLevelText(std::int64_t missing) const;

private:
    void ReadFile();
    std::vector<std::map<std::string, std::string>> languages;
    std::map<std::string, std::string>* obj = nullptr;
    std::vector<std::map<std::string, std::string, std::less<>>> extraTexts;   // one per language
    const std::map<std::string, std::string, std::less<>>* ExtrasInUse() const;
};

}   // namespace emblem
