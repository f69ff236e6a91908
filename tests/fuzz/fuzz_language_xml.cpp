// The language file: arbitrary bytes through the XML reader (walking whatever it accepts) and
// through the game's own check of a language file. Any crash, leak or sanitizer report is a
// fault; so is a reader error without its "LINE:COLUMN: " prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/xml.h"
#include "menus/XmlReader.h"

namespace {
void walk(const engine::xml::Node& node, int depth) {
    if (depth > 64) return;
    (void)node.name();
    (void)node.inner_text();
    (void)node.attribute("name");
    for (const auto& child : node.children()) walk(child, depth + 1);
}
}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = engine::xml::Document::try_parse(text);
    if (!parsed) {
        const std::string& message = parsed.error();
        const std::size_t colon = message.find(':');
        if (colon == 0 || colon == std::string::npos || message.find(": ", colon + 1) == std::string::npos)
            std::abort();
    } else {
        const engine::xml::Document& document = parsed.value();
        walk(document.root(), 0);
        (void)document.elements_named("string");
    }
    (void)emblem::XmlReader::CheckDictionary(text);
    return 0;
}
