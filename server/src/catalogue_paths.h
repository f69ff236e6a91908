#pragma once
// The find-counter paths of a game catalogue (the catalogue JSON file): one per logo,
// StatsLogos/LogoFindNivNN/I for the ten classic levels and StatsLogosModes/LogoFindNivNN/I
// for the five special-mode levels, NN the level number in two digits from 01.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/result.h"

namespace emblem::server {

engine::Result<std::vector<std::string>> catalogue_counter_paths_of_text(const std::string& text);
engine::Result<std::vector<std::string>> catalogue_counter_paths(const std::filesystem::path& file);

}   // namespace emblem::server
