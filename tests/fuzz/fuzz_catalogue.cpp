// The catalogue file: arbitrary bytes through the whole check, without opening pictures (the
// picture check has its own target). A refusal must name the file; nothing may throw or crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/Catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    emblem::CatalogueOptions options;
    options.check_pictures = false;
    auto parsed = emblem::TryParseCatalogue(text, "/nonexistent", "fuzz.json", options);
    if (!parsed && parsed.error().rfind("catalogue fuzz.json: ", 0) != 0) std::abort();
    if (parsed) {
        const emblem::Catalogue& catalogue = parsed.value();
        if (catalogue.classic.size() != 10 || catalogue.modes.size() != 5) std::abort();
        for (const auto* category : {&catalogue.classic, &catalogue.modes})
            for (const auto& level : *category)
                for (const auto& logo : level.logos)
                    if (logo.name.empty() || logo.name.size() > 4 * emblem::kMaxNameLength) std::abort();
    }
    return 0;
}
