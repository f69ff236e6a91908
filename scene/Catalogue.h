#pragma once
// The logo catalogue file (docs/catalogue.md): loaded and checked before the scene is built.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/ui.h"
#include "game/Logos.h"

namespace emblem {

struct CatalogueLevel {
    std::int32_t threshold = 0;
    engine::ui::Color colour;
    std::vector<Logos> logos;
};

struct Catalogue {
    std::filesystem::path folder;            // picture paths are relative to it
    std::vector<CatalogueLevel> classic;     // exactly 10 levels
    std::vector<CatalogueLevel> modes;       // exactly 5 levels
    std::vector<std::string> warnings;       // e.g. a name of seven or more words
};

/// Pool size the puzzle uses for a name of `length` characters (blanks included): 7, 14 or 21.
int PoolSizeFor(std::size_t length);

/// Reads and checks the catalogue at `file`. Every refusal names the file, and where it
/// applies the category, level, logo index and field.
engine::Result<Catalogue> TryLoadCatalogue(const std::filesystem::path& file);
/// The same check on a text already read (`folder` resolves the pictures).
engine::Result<Catalogue> TryParseCatalogue(const std::string& text, const std::filesystem::path& folder,
                                            const std::string& file_label);

} // namespace emblem
