// Feeds arbitrary bytes to the XML reader and walks whatever it accepts. Any crash, leak or
// sanitizer report is a fault; so is an error message without its "LINE:COLUMN: " prefix.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/xml.h"

namespace {
void walk(const engine::xml::Node& node, int depth) {
    if (depth > 64) return;
    (void)node.name();
    (void)node.inner_text();
    (void)node.attribute("name");
    for (const auto& child : node.children()) walk(child, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = engine::xml::Document::try_parse(text);
    if (!parsed) {
        const std::string& message = parsed.error();
        const std::size_t colon = message.find(':');
        if (colon == 0 || colon == std::string::npos || message.find(": ", colon + 1) == std::string::npos) std::abort();
        return 0;
    }
    const engine::xml::Document& document = parsed.value();
    walk(document.root(), 0);
    (void)document.elements_named("string");
    return 0;
}
