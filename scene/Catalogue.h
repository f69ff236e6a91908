#pragma once
// The logo catalogue file (docs/catalogue.md): loaded and checked before the scene is built.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/result.h"
#include "engine/ui.h"
#include "game/CategoryState.h"
#include "game/Logos.h"

namespace emblem {

/// A level of the file: its threshold, its colour and its logos, as the game's state takes them.
using CatalogueLevel = LevelSource;

struct Catalogue {
    std::filesystem::path folder;          // picture paths are relative to it
    std::vector<CatalogueLevel> classic;   // exactly 10 levels
    std::vector<CatalogueLevel> modes;     // exactly 5 levels
    std::vector<std::string> warnings;     // e.g. a name of seven or more words
};

/// How much of the catalogue is checked when it is loaded.
struct CatalogueOptions {
    /// Open every picture and check its header (TryCheckPicture). The console checks them all at
    /// start; the window may skip it to start sooner and check each picture when it draws it.
    bool check_pictures = true;
};

/// The most characters a name may have, blanks included: three answer rows of eight slots.
inline constexpr std::size_t kMaxNameLength = 24;

/// Pool size the puzzle uses for a name of `length` characters (blanks included): 7, 14 or 21.
int PoolSizeFor(std::size_t length);

/// Reads and checks the catalogue at `file`. Every refusal names the file, and where it
/// applies the category, level, logo index and field.
/// Names and tokens come back in Unicode normalisation form C.
engine::Result<Catalogue> TryLoadCatalogue(const std::filesystem::path& file, const CatalogueOptions& options = {});
/// The same check on a text already read (`folder` resolves the pictures).
engine::Result<Catalogue> TryParseCatalogue(const std::string& text, const std::filesystem::path& folder,
                                            const std::string& file_label, const CatalogueOptions& options = {});

}   // namespace emblem
