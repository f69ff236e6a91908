/*
 * Gives the tests their own reading of a language file: the bytes come off disk, the XML becomes
 * one list of name and text pairs per language, and a key is then looked up in such a list. A
 * failed read or parse marks the test failed and still returns an empty result, so callers check
 * sizes before indexing. Apart from that path, a small parser takes the line number off the front
 * of an error message.
 */
#include "tests/settings/LanguageFile.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/xml.h"

namespace emblem::testing {

std::filesystem::path GameLanguageFile() { return std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml"; }

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << file;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<LanguageEntries> ReadLanguageEntries(const std::string& text) {
    auto parsed = engine::xml::Document::try_parse(text);
    if (!parsed) {
        ADD_FAILURE() << "language file does not parse: " << parsed.error();
        return {};
    }
    std::vector<LanguageEntries> languages;
    for (const engine::xml::Node& language : parsed.value().elements_named("language")) {
        LanguageEntries& entries = languages.emplace_back();
        for (const engine::xml::Node& child : language.children())
            if (child.is_element()) entries.emplace_back(child.name(), child.inner_text());
    }
    return languages;
}

// The first match wins, so a duplicated key is invisible here, and an absent key looks the same as
// an empty one.
std::string KeyText(const LanguageEntries& entries, const std::string& key) {
    for (const auto& [name, text] : entries)
        if (name == key) return text;
    return "";
}

namespace {
// Reads a positive decimal number at the front of `text` and drops it.
std::optional<int> TakeNumber(std::string_view& text) {
    // Six digits at most keep std::stoi in range. A seventh digit stays in the text, so the
    // separator check in LineOfPlace then fails.
    std::size_t digits = 0;
    while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    const int value = std::stoi(std::string(text.substr(0, digits)));
    text.remove_prefix(digits);
    return value > 0 ? std::optional<int>(value) : std::nullopt;
}
}   // namespace

std::optional<int> LineOfPlace(std::string_view message) {
    const std::optional<int> line = TakeNumber(message);
    if (!line || !message.starts_with(':')) return std::nullopt;
    message.remove_prefix(1);
    // For "3:14: bad tag" what is left here is ": bad tag", so the result is 3; "3:14: " has
    // nothing after the separator and gives nullopt.
    if (!TakeNumber(message) || !message.starts_with(": ") || message.size() <= 2) return std::nullopt;
    return line;
}

}   // namespace emblem::testing
