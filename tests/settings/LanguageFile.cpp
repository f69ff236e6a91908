#include "tests/settings/LanguageFile.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/xml.h"

namespace emblem::testing {

std::filesystem::path GameLanguageFile() {
    return std::filesystem::path(EMBLEM_DATA_DIR) / "languages.xml";
}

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

std::string KeyText(const LanguageEntries& entries, const std::string& key) {
    for (const auto& [name, text] : entries)
        if (name == key) return text;
    return "";
}

} // namespace emblem::testing
