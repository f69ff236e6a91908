#include "scene/Catalogue.h"

#include "game/UiAccess.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace emblem {
namespace {

using nlohmann::json;

constexpr std::size_t kClassicLevels = 10;
constexpr std::size_t kModesLevels = 5;

// Where a problem sits in the file, for messages like
// "catalogue FILE: classic level 3, logo 5, field \"letters\": ...".
struct Place {
    const std::string& file;
    std::string category;
    int level = 0;   // level number, 0 when not inside a level
    int logo = -1;   // logo index, -1 when not inside a logo

    std::string describe(std::string_view field) const {
        std::string text = "catalogue " + file + ": " + category;
        if (level > 0) text += " level " + std::to_string(level);
        if (logo >= 0) text += ", logo " + std::to_string(logo);
        if (!field.empty()) text += ", field \"" + std::string(field) + "\"";
        return text;
    }
    engine::Error error(std::string_view field, const std::string& what) const {
        return engine::Error{describe(field) + ": " + what};
    }
};

std::vector<std::string> SplitTokens(const std::string& letters) {
    // Consecutive blanks give empty tokens, as the pool shows them.
    std::vector<std::string> tokens;
    std::string current;
    for (char c : letters) {
        if (c == ' ') {
            tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    tokens.push_back(current);
    return tokens;
}

std::vector<std::string> SplitWords(const std::string& name) { return SplitTokens(name); }

// True when the name's characters (blanks excluded) can be typed with the pool's tokens, each
// token used at most once, filling the non-blank slots left to right.
bool CanSpell(const std::string& name, const std::vector<std::string>& pool) {
    std::string letters;
    for (char c : name)
        if (c != ' ') letters += c;
    const bool single = std::all_of(pool.begin(), pool.end(), [](const std::string& t) { return t.size() == 1; });
    if (single) {
        std::array<int, 256> available{};
        for (const auto& t : pool) ++available[static_cast<unsigned char>(t[0])];
        for (char c : letters)
            if (--available[static_cast<unsigned char>(c)] < 0) return false;
        return true;
    }
    std::vector<bool> used(pool.size(), false);
    std::function<bool(std::size_t)> from = [&](std::size_t at) -> bool {
        if (at == letters.size()) return true;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            const auto& token = pool[i];
            if (used[i] || token.empty() || letters.compare(at, token.size(), token) != 0) continue;
            used[i] = true;
            if (from(at + token.size())) return true;
            used[i] = false;
        }
        return false;
    };
    return from(0);
}

bool IsPng(const std::filesystem::path& file) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream in(file, std::ios::binary);
    unsigned char head[8] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    return std::equal(std::begin(head), std::end(head), std::begin(kSignature));
}

engine::Result<std::string> GetString(const json& object, const char* field, const Place& place) {
    auto it = object.find(field);
    if (it == object.end()) return place.error(field, "missing");
    if (!it->is_string()) return place.error(field, "must be a string");
    return it->get<std::string>();
}

engine::Status CheckPicture(const std::string& path, const std::filesystem::path& folder, const char* field,
                            const Place& place) {
    if (path.empty()) return place.error(field, "is empty");
    const auto file = folder / path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return place.error(field, "picture " + path + " not found");
    if (!IsPng(file)) return place.error(field, "picture " + path + " is not a PNG file");
    return {};
}

engine::Result<Logos> ReadLogo(const json& entry, const std::filesystem::path& folder, const Place& place,
                               std::vector<std::string>& warnings) {
    if (!entry.is_object()) return place.error("", "a logo must be an object");
    Logos logo;
    auto name = GetString(entry, "name", place);
    if (!name) return engine::Error{name.error()};
    auto letters = GetString(entry, "letters", place);
    if (!letters) return engine::Error{letters.error()};
    auto unlock = GetString(entry, "unlock", place);
    if (!unlock) return engine::Error{unlock.error()};
    auto lock = GetString(entry, "lock", place);
    if (!lock) return engine::Error{lock.error()};
    logo.name = name.release();
    logo.lettersLogo = letters.release();
    logo.spriteUnlock = unlock.release();
    logo.spriteLock = lock.release();

    if (logo.name.empty()) return place.error("name", "is empty");
    const auto tokens = SplitTokens(logo.lettersLogo);
    // The puzzle counts characters, not bytes: "CAFÉ" is four slots and a pool of 7.
    const std::size_t length = uiaccess::CharacterCount(logo.name);
    const int pool = PoolSizeFor(length);
    if (tokens.size() < static_cast<std::size_t>(pool))
        return place.error("letters", "holds " + std::to_string(tokens.size()) + " tokens; a name of " +
                                          std::to_string(length) + " characters needs " +
                                          std::to_string(pool));
    const std::vector<std::string> used(tokens.begin(), tokens.begin() + pool);
    if (!CanSpell(logo.name, used))
        return place.error("letters", "the first " + std::to_string(pool) + " tokens cannot spell \"" + logo.name + "\"");
    if (SplitWords(logo.name).size() >= 7)
        warnings.push_back(place.describe("name") + ": \"" + logo.name +
                           "\" has seven or more words; its blanks become slots no letter can fill");

    if (auto status = CheckPicture(logo.spriteUnlock, folder, "unlock", place); !status) return engine::Error{status.error()};
    if (auto status = CheckPicture(logo.spriteLock, folder, "lock", place); !status) return engine::Error{status.error()};
    return logo;
}

engine::Result<std::vector<CatalogueLevel>> ReadCategory(const json& root, const char* key, std::size_t expected,
                                                         const std::filesystem::path& folder, const std::string& file,
                                                         std::vector<std::string>& warnings) {
    const std::string label = std::string(key) == "classic" ? "classic" : "special mode";
    Place place{file, label};
    auto category = root.find(key);
    if (category == root.end()) return engine::Error{"catalogue " + file + ": \"" + key + "\" is missing"};
    if (!category->is_object()) return engine::Error{"catalogue " + file + ": \"" + key + "\" must be an object"};
    auto levels = category->find("levels");
    if (levels == category->end() || !levels->is_array())
        return place.error("levels", "missing or not a list");
    if (levels->size() != expected)
        return place.error("levels", "holds " + std::to_string(levels->size()) + " levels; exactly " +
                                         std::to_string(expected) + " are needed");

    std::vector<CatalogueLevel> out;
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const json& level = (*levels)[i];
        Place at{file, label, static_cast<int>(i + 1)};
        if (!level.is_object()) return at.error("", "a level must be an object");
        CatalogueLevel read;
        auto threshold = level.find("threshold");
        if (threshold == level.end()) return at.error("threshold", "missing");
        if (!threshold->is_number_integer()) return at.error("threshold", "must be an integer");
        const auto value = threshold->get<std::int64_t>();
        if (value < INT32_MIN || value > INT32_MAX) return at.error("threshold", "out of range");
        read.threshold = static_cast<std::int32_t>(value);

        auto colour = GetString(level, "colour", at);
        if (!colour) return engine::Error{colour.error()};
        auto parsed = engine::ui::parse_color(colour.value());
        if (!parsed) return at.error("colour", "\"" + colour.value() + "\" is not #RRGGBB or #RRGGBBAA");
        read.colour = *parsed;

        auto logos = level.find("logos");
        if (logos == level.end()) return at.error("logos", "missing");
        if (!logos->is_array()) return at.error("logos", "must be a list");
        if (logos->empty()) return at.error("logos", "a level needs at least one logo");
        for (std::size_t n = 0; n < logos->size(); ++n) {
            Place logo_at{file, label, static_cast<int>(i + 1), static_cast<int>(n)};
            auto logo = ReadLogo((*logos)[n], folder, logo_at, warnings);
            if (!logo) return engine::Error{logo.error()};
            read.logos.push_back(logo.release());
        }
        out.push_back(std::move(read));
    }
    return out;
}

// nlohmann reports a byte offset; players and tools want a line and a column.
std::string LineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

int PoolSizeFor(std::size_t length) {
    if (length <= 4) return 7;
    if (length <= 10) return 14;
    return 21;
}

engine::Result<Catalogue> TryParseCatalogue(const std::string& text, const std::filesystem::path& folder,
                                            const std::string& file_label) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Keep nlohmann's description, drop its own position prefix.
        if (auto at = what.find("syntax error"); at != std::string::npos) what = what.substr(at);
        return engine::Error{"catalogue " + file_label + ": malformed JSON at " + LineAndColumn(text, e.byte) + ": " + what};
    }
    if (!root.is_object()) return engine::Error{"catalogue " + file_label + ": the top level must be an object"};

    Catalogue catalogue;
    catalogue.folder = folder;
    auto classic = ReadCategory(root, "classic", kClassicLevels, folder, file_label, catalogue.warnings);
    if (!classic) return engine::Error{classic.error()};
    auto modes = ReadCategory(root, "modes", kModesLevels, folder, file_label, catalogue.warnings);
    if (!modes) return engine::Error{modes.error()};
    catalogue.classic = classic.release();
    catalogue.modes = modes.release();
    return catalogue;
}

engine::Result<Catalogue> TryLoadCatalogue(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return engine::Error{"catalogue " + file.string() + ": cannot be read"};
    std::stringstream text;
    text << in.rdbuf();
    return TryParseCatalogue(text.str(), file.parent_path(), file.string());
}

} // namespace emblem
