/*
 * Loads the texts of the languages from one XML text and shows the chosen language. At creation
 * ReadFile fills two lists with one entry per "language" element, known keys in `languages` and
 * other elements in `extraTexts`, so one index means the same language in both. ValueChangeCheck
 * then saves the choice, marks its flag and buttons, and calls UpdateLangue, which copies the
 * texts into string fields and on to the UI nodes. The remaining lookups read the second list for
 * wordings that depend on a count and fall back to the ordinary texts.
 */
#include "menus/XmlReader.h"

#include <array>
#include <string_view>
#include <utility>

#include "engine/engine.h"
#include "engine/xml.h"
#include "game/GameManager.h"
#include "menus/Wording.h"

namespace emblem {

namespace {

// The saved number is the language's position in the file, counted from 0.
constexpr std::string_view kSavedLanguageKey = "RefLangue";

// Every key a "language" element may hold, in the order the reader tests them.
constexpr std::array<std::string_view, 20> kKeys = {"langues",    "parametre", "langueActu", "musique", "sons",
                                                    "autresJeux", "jouer",     "modes",      "niveau",  "joueurs",
                                                    "count",      "trouvez",   "countNiv",   "series",  "drapeaux",
                                                    "jeuxMob",    "films",     "jeux",       "credits", "regleConf"};

bool IsKey(const std::string& name) {
    for (std::string_view key : kKeys)
        if (name == key) return true;
    return false;
}

// The 19 shown keys ("autresJeux" stays in the map only) and the string field each fills.
struct KeyField {
    // Serves twice: as the key looked up in the language's map and as the field name given in
    // describe.
    const char* key;
    std::string XmlReader::*field;
};
// A key added here also needs a place in kKeys, or ReadFile files it among the extras and its
// field stays empty. The size must match the entries: a spare one would hold a null key, which the
// lookup in UpdateLangue cannot take.
constexpr std::array<KeyField, 19> kKeyFields = {{
    {"langues", &XmlReader::langues},     {"parametre", &XmlReader::parametre}, {"langueActu", &XmlReader::langueActu},
    {"musique", &XmlReader::musique},     {"sons", &XmlReader::sons},           {"jouer", &XmlReader::jouer},
    {"modes", &XmlReader::modes},         {"niveau", &XmlReader::niveau},       {"joueurs", &XmlReader::joueurs},
    {"count", &XmlReader::count},         {"trouvez", &XmlReader::trouvez},     {"countNiv", &XmlReader::countNiv},
    {"series", &XmlReader::series},       {"drapeaux", &XmlReader::drapeaux},   {"jeuxMob", &XmlReader::jeuxMob},
    {"films", &XmlReader::films},         {"jeux", &XmlReader::jeux},           {"credits", &XmlReader::credits},
    {"regleConf", &XmlReader::regleConf},
}};

void SetText(const engine::ui::NodeRef& node, const std::string& text) {
    if (!node) return;
    if (engine::ui::Text* component = node->first_text()) component->text = text;
}

void SetTexts(const std::vector<engine::ui::NodeRef>& nodes, const std::string& text) {
    for (const engine::ui::NodeRef& node : nodes) SetText(node, text);
}

// Looks only at the node's own image, never at one below it. The pointer leads into the node, so
// it is used at once and not kept.
engine::ui::Image* ImageOf(const engine::ui::NodeRef& node) {
    if (!node || !node->image) return nullptr;
    return &*node->image;
}

}   // namespace

// The file must be read first, because ValueChangeCheck ends by showing texts from the lists that
// ReadFile fills.
void XmlReader::on_create() {
    ReadFile();
    ValueChangeCheck(engine().prefs().get_int(kSavedLanguageKey));
}

// Parses the text only to judge it and stores nothing in the reader. A "language" element without
// any keys passes.
engine::Status XmlReader::CheckDictionary(const std::string& text) {
    auto parsed = engine::xml::Document::try_parse(text);
    if (!parsed) return engine::Error{parsed.error()};
    if (parsed.value().elements_named("language").empty())
        return engine::Error{"no \"language\" element: the file defines no language"};
    return {};
}

// Entries are appended and the lists are never cleared here, so a second call would add the
// languages again behind the first set.
void XmlReader::ReadFile() {
    auto parsed = engine::xml::Document::try_parse(dictionary);
    if (!parsed) {
        // The scene refuses such a file before building; this only guards a hand-made reader.
        engine().log().error("the language file is not well-formed: " + parsed.error());
        return;
    }
    for (const engine::xml::Node& language : parsed.value().elements_named("language")) {
        // An element without any key still takes its id, so later languages keep theirs.
        obj = &languages.emplace_back();
        auto& extras = extraTexts.emplace_back();
        // `obj` and `extras` lead into the two lists, whose entries may move when the next
        // language is appended; that is why both are taken anew for each element.
        for (const engine::xml::Node& child : language.children()) {
            std::string name = child.name();
            // emplace keeps the first value, so a key repeated within one language is ignored the
            // second time. The element test below keeps the text between elements out of the
            // extras.
            if (IsKey(name)) obj->emplace(std::move(name), child.inner_text());
            else if (child.is_element() && !name.empty()) extras.emplace(std::move(name), child.inner_text());
        }
    }
}

void XmlReader::ValueChangeCheck(std::int32_t IDlangue) {
    engine::Log& log = engine().log();
    engine::Prefs& prefs = engine().prefs();
    log.info("LangueValueChange");
    // Logs the id saved before this call, since the new one is written further down.
    log.info(std::to_string(prefs.get_int(kSavedLanguageKey)));

    currentLanguage = IDlangue;

    // The position in these three tables is the language id, so they must share one order, which
    // must also be that of the "language" elements in the file. Id 1, for example, shows imageEng
    // and highlights imageButtonEng and imageButtonEngWelcome.
    const std::array<const std::string*, 6> flags = {&imageFra, &imageEng, &imageEsp, &imageAll, &imageIta, &imagePor};
    const std::array<const NodeRef*, 6> buttons = {&imageButtonFra, &imageButtonEng, &imageButtonEsp,
                                                   &imageButtonAll, &imageButtonIta, &imageButtonPor};
    const std::array<const NodeRef*, 6> welcomeButtons = {&imageButtonFraWelcome, &imageButtonEngWelcome,
                                                          &imageButtonEspWelcome, &imageButtonAllWelcome,
                                                          &imageButtonItaWelcome, &imageButtonPorWelcome};
    // The limit is the number of flags, not of languages in the file. A seventh language, id 6,
    // would still be saved and shown, but the flag and tints would stay as they were.
    if (IDlangue >= 0 && IDlangue < static_cast<std::int32_t>(flags.size())) {
        if (engine::ui::Image* flag = ImageOf(imageFlagsParametre)) flag->sprite = *flags[IDlangue];
        for (std::size_t id = 0; id < buttons.size(); ++id) {
            const engine::ui::Color& tint = static_cast<std::int32_t>(id) == IDlangue ? colorSelect : colorNoSelect;
            if (engine::ui::Image* image = ImageOf(*buttons[id])) image->color = tint;
            if (engine::ui::Image* image = ImageOf(*welcomeButtons[id])) image->color = tint;
        }
    }

    // NOTE: an id outside the file is still saved as chosen; UpdateLangue reads language 0
    // for it, so a damaged store never reads past the list.
    prefs.set_int(kSavedLanguageKey, IDlangue);
    // Comes last because it reads currentLanguage, set above.
    UpdateLangue();
}

void XmlReader::UpdateLangue() {
    // Lets `texts` point at a valid map even when the file defines no language; each lookup then
    // misses and the fields become empty.
    static const std::map<std::string, std::string> kNoTexts;
    const std::map<std::string, std::string>* texts = &kNoTexts;
    // With 6 languages, id 5 reads the last one, while 6 or -1 logs a warning and reads language
    // 0. currentLanguage itself keeps the id it was given.
    if (currentLanguage >= 0 && static_cast<std::size_t>(currentLanguage) < languages.size()) {
        texts = &languages[static_cast<std::size_t>(currentLanguage)];
    } else if (!languages.empty()) {
        engine().log().warning("language " + std::to_string(currentLanguage) +
                               " is not in the language file; using language 0");
        texts = &languages.front();
    } else {
        engine().log().warning("language " + std::to_string(currentLanguage) +
                               " is not in the language file, which defines none; every text is empty");
    }

    for (const KeyField& entry : kKeyFields) {
        auto found = texts->find(entry.key);
        // A missing key empties the field, so no text of the previous language is left behind.
        this->*entry.field = found == texts->end() ? std::string() : found->second;
    }

    // trouvez and countNiv are not sent to any node here, because LockedLevelText joins them
    // around a number.
    SetText(textlangues, langues);
    SetText(textparametre, parametre);
    SetText(textlangueActu, langueActu);
    SetText(textmusique, musique);
    SetText(textsons, sons);
    SetTexts(textjouer, jouer);
    SetText(textmodes, modes);
    SetTexts(textniveau, niveau);
    SetTexts(textjoueurs, joueurs);
    SetTexts(textcount, count);
    SetText(textseries, series);
    SetText(textdrapeaux, drapeaux);
    SetText(textjeuxMob, jeuxMob);
    SetText(textfilms, films);
    SetText(textjeux, jeux);
    SetText(textcredits, credits);
    SetText(textregleConf, regleConf);

    // Called after the fields are filled, so whatever these refreshes read from this reader is
    // already in the new language.
    if (gameManager) {
        gameManager->RefreshUIChoixNivClass();
        gameManager->RefreshUIChoixNivModes();
    }
}

const std::map<std::string, std::string, std::less<>>* XmlReader::ExtrasInUse() const {
    if (extraTexts.empty()) return nullptr;
    // The language UpdateLangue shows: an id outside the file reads language 0.
    const bool known = currentLanguage >= 0 && static_cast<std::size_t>(currentLanguage) < extraTexts.size();
    // The pointer leads into extraTexts and stays valid only while that list is not extended.
    return &extraTexts[known ? static_cast<std::size_t>(currentLanguage) : 0];
}

// An element that is present but empty gives an empty string, not nullopt, so it does not trigger
// a fallback.
std::optional<std::string> XmlReader::ExtraText(std::string_view key) const {
    const auto* extras = ExtrasInUse();
    if (!extras) return std::nullopt;
    auto found = extras->find(key);
    if (found == extras->end()) return std::nullopt;
    return found->second;
}

std::string XmlReader::ExtraTextOr(std::string_view key, const std::string& fallback) const {
    return ExtraText(key).value_or(fallback);
}

// Builds the names of both forms from the key: "series" looks for "seriesUn" and
// "seriesPlusieurs". Under the rule "0 1", a count of 0 takes the first and 5 the second; a form
// the language lacks gives `fallback`.
std::string XmlReader::CountWords(std::string_view key, std::int64_t count, const std::string& fallback) const {
    const std::string name(key);
    return wording::FormOf(ExtraTextOr("singulier", ""), count, ExtraText(name + "Un"), ExtraText(name + "Plusieurs"),
                           fallback);
}

std::string XmlReader::LockedLevelText(std::int64_t missing) const {
    const std::string number = std::to_string(missing);
    if (wording::TakesSingular(ExtraTextOr("singulier", ""), missing)) {
        // The singular needs both halves; with only one of them the ordinary pair is used, so the
        // two wordings are never mixed.
        auto before = ExtraText("trouvezUn"), after = ExtraText("countNivUn");
        if (before && after) return *before + number + *after;
    }
    // For 3 missing this gives trouvez, "3" and countNiv joined directly, so any blanks around the
    // number must be part of the texts.
    return trouvez + number + countNiv;
}

void XmlReader::describe(engine::ClassInfo& info) {
    info.ENGINE_FIELD(dictionary)
        .ENGINE_FIELD(currentLanguage)
        .ENGINE_FIELD(imageFlagsParametre)
        .ENGINE_FIELD(colorSelect)
        .ENGINE_FIELD(colorNoSelect);
    // Names and members are paired by hand in these tables, so renaming a member does not change
    // the name it is registered under.
    const std::pair<const char*, std::string*> sprites[] = {{"imageFra", &imageFra}, {"imageEng", &imageEng},
                                                            {"imageEsp", &imageEsp}, {"imageAll", &imageAll},
                                                            {"imageIta", &imageIta}, {"imagePor", &imagePor}};
    for (const auto& [name, field] : sprites) info.field(name, field);
    const std::pair<const char*, NodeRef*> nodes[] = {
        {"imageButtonFra", &imageButtonFra},
        {"imageButtonEng", &imageButtonEng},
        {"imageButtonEsp", &imageButtonEsp},
        {"imageButtonAll", &imageButtonAll},
        {"imageButtonIta", &imageButtonIta},
        {"imageButtonPor", &imageButtonPor},
        {"imageButtonFraWelcome", &imageButtonFraWelcome},
        {"imageButtonEngWelcome", &imageButtonEngWelcome},
        {"imageButtonEspWelcome", &imageButtonEspWelcome},
        {"imageButtonAllWelcome", &imageButtonAllWelcome},
        {"imageButtonItaWelcome", &imageButtonItaWelcome},
        {"imageButtonPorWelcome", &imageButtonPorWelcome},
        {"textlangues", &textlangues},
        {"textparametre", &textparametre},
        {"textlangueActu", &textlangueActu},
        {"textmusique", &textmusique},
        {"textsons", &textsons},
        {"textmodes", &textmodes},
        {"textseries", &textseries},
        {"textdrapeaux", &textdrapeaux},
        {"textjeuxMob", &textjeuxMob},
        {"textfilms", &textfilms},
        {"textjeux", &textjeux},
        {"textcredits", &textcredits},
        {"textregleConf", &textregleConf},
    };
    for (const auto& [name, field] : nodes) info.field(name, field);
    info.ENGINE_FIELD(textjouer).ENGINE_FIELD(textniveau).ENGINE_FIELD(textjoueurs).ENGINE_FIELD(textcount);
    // Registers the text fields from the same table that UpdateLangue fills them from, so an entry
    // added there needs no line here.
    for (const KeyField& entry : kKeyFields) info.field(entry.key, &(this->*entry.field));
    info.ENGINE_OPERATION(ValueChangeCheck).ENGINE_OPERATION(UpdateLangue);
}

}   // namespace emblem
