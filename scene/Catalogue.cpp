/*
 * Turns the JSON catalogue into levels and logos, checking the values before the game gets them.
 * TryLoadCatalogue reads the file and passes its text to TryParseCatalogue, which runs
 * ReadCategory for the classic and then the modes levels; that in turn runs ReadLogo on the logos
 * of a level. The first error ends the work and travels back up as one message that names its
 * place, so a caller gets a complete catalogue or none. Warnings do not stop the load and gather
 * in one list handed down through the calls.
 */
#include "scene/Catalogue.h"

#include "game/UiAccess.h"
#include "scene/PictureCheck.h"
#include "scene/Spelling.h"
#include "scene/TextFile.h"
#include "scene/Unicode.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace emblem {
namespace {

using nlohmann::json;

// These are exact counts: ReadCategory refuses a list with too many levels as well as one with too
// few.
constexpr std::size_t kClassicLevels = 10;
constexpr std::size_t kModesLevels = 5;

// Where a problem sits in the file, for messages like
// "catalogue FILE: classic level 3, logo 5, field \"letters\": ...".
struct Place {
    // A reference, so a Place must not outlive the file label it was made with. Here each one
    // lives inside the function that uses it.
    const std::string& file;
    std::string category;
    int level = 0;   // level number, 0 when not inside a level
    int logo = -1;   // logo index, -1 when not inside a logo

    // Levels are counted from 1 and logos from 0, so "level 3, logo 5" is the third level and the
    // sixth entry of its list. An empty field name leaves that part out, for errors about a whole
    // level or logo.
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

// A missing field and one of the wrong type give different messages. An empty string passes here;
// the callers refuse it where it matters.
engine::Result<std::string> GetString(const json& object, const char* field, const Place& place) {
    auto it = object.find(field);
    if (it == object.end()) return place.error(field, "missing");
    if (!it->is_string()) return place.error(field, "must be a string");
    return it->get<std::string>();
}

// An empty path is an error even when the picture check is switched off; that option skips just
// the work on the disk.
engine::Status CheckPicture(const std::string& path, const std::filesystem::path& folder, const char* field,
                            const Place& place, const CatalogueOptions& options) {
    if (path.empty()) return place.error(field, "is empty");
    if (!options.check_pictures) return {};
    const auto file = folder / path;
    std::error_code ec;
    // The error_code form does not throw, so a path that cannot be examined is reported as not
    // found, like a missing file.
    if (!std::filesystem::is_regular_file(file, ec)) return place.error(field, "picture " + path + " not found");
    if (auto checked = TryCheckPicture(file); !checked)
        return place.error(field, "picture " + path + " " + checked.error());
    return {};
}

// Names and tokens are compared byte for byte by the game: an accent typed as its own code point
// would be a slot and a button of its own, so both are composed here.
engine::Status Compose(std::string& text, const char* field, const Place& place) {
    auto composed = TryComposeNfc(text);
    if (!composed) return place.error(field, composed.error());
    text = composed.release();
    return {};
}

// The order of the checks matters: all four fields are fetched first, then the texts are composed,
// then counted and compared, and the pictures come last, so the disk is touched only for a logo
// whose text has passed.
engine::Result<Logos> ReadLogo(const json& entry, const std::filesystem::path& folder, const Place& place,
                               const CatalogueOptions& options, std::vector<std::string>& warnings) {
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
    // Composing has to come before the counting and spelling below. "CAFÉ" with a separate accent
    // would count as five characters and ask for 14 tokens where the composed name needs 7.
    if (auto status = Compose(logo.name, "name", place); !status) return engine::Error{status.error()};
    if (auto status = Compose(logo.lettersLogo, "letters", place); !status) return engine::Error{status.error()};
    if (logo.name.find_first_not_of(' ') == std::string::npos)
        return place.error("name", "holds only blanks; it has no letter to type");
    // The puzzle counts characters, not bytes: "CAFÉ" is four slots and a pool of 7.
    const std::size_t length = uiaccess::CharacterCount(logo.name);
    if (length > kMaxNameLength)
        return place.error("name", "is " + std::to_string(length) + " characters long; the answer rows hold at most " +
                                       std::to_string(kMaxNameLength));
    const auto tokens = SplitAtBlanks(logo.lettersLogo);
    const int pool = PoolSizeFor(length);
    // More tokens than needed are accepted. A name of 11 characters needs 21, and a list of 20 is
    // refused. This check also makes sure that begin() + pool below stays inside the list.
    if (tokens.size() < static_cast<std::size_t>(pool))
        return place.error("letters", "holds " + std::to_string(tokens.size()) + " tokens; a name of " +
                                          std::to_string(length) + " characters needs " + std::to_string(pool));
    // Spelling is tested on the first tokens alone. For a four-letter name that means seven: a
    // needed letter that first appears as the eighth token does not count.
    const std::vector<std::string> used(tokens.begin(), tokens.begin() + pool);
    if (!CanSpell(logo.name, used))
        return place.error("letters",
                           "the first " + std::to_string(pool) + " tokens cannot spell \"" + logo.name + "\"");
    // This adds a warning and carries on, so such a logo is still loaded.
    if (SplitAtBlanks(logo.name).size() >= 7)
        warnings.push_back(place.describe("name") + ": \"" + logo.name +
                           "\" has seven or more words; its blanks become slots no letter can fill");

    if (auto status = CheckPicture(logo.spriteUnlock, folder, "unlock", place, options); !status)
        return engine::Error{status.error()};
    if (auto status = CheckPicture(logo.spriteLock, folder, "lock", place, options); !status)
        return engine::Error{status.error()};
    return logo;
}

// Reads one category, whose key is "classic" or "modes", and returns its levels in file order.
// expected is the exact length of the list, and the warnings of its logos are added to the
// caller's list.
engine::Result<std::vector<CatalogueLevel>> ReadCategory(const json& root, const char* key, std::size_t expected,
                                                         const std::filesystem::path& folder, const std::string& file,
                                                         const CatalogueOptions& options,
                                                         std::vector<std::string>& warnings) {
    // Messages use this label instead of the key, so an error under "modes" speaks of a special
    // mode.
    const std::string label = std::string(key) == "classic" ? "classic" : "special mode";
    Place place{file, label};
    auto category = root.find(key);
    if (category == root.end()) return engine::Error{"catalogue " + file + ": \"" + key + "\" is missing"};
    if (!category->is_object()) return engine::Error{"catalogue " + file + ": \"" + key + "\" must be an object"};
    auto levels = category->find("levels");
    if (levels == category->end() || !levels->is_array()) return place.error("levels", "missing or not a list");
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
        // A number written as 5.0 is read as floating point and is refused here, even though its
        // value is whole.
        if (!threshold->is_number_integer()) return at.error("threshold", "must be an integer");
        // NOTE: the JSON reader keeps every number from 0 up as unsigned: reading
        // 18446744073709551615 as a signed integer would give -1.
        constexpr auto kLowest = std::numeric_limits<std::int32_t>::min();
        constexpr auto kHighest = std::numeric_limits<std::int32_t>::max();
        // Picks the comparison by how the number was stored. 2147483647 is unsigned and passes,
        // 2147483648 is refused, and -2147483648 takes the signed branch and passes.
        const bool fits = threshold->is_number_unsigned()
                              ? threshold->get<std::uint64_t>() <= static_cast<std::uint64_t>(kHighest)
                              : threshold->get<std::int64_t>() >= kLowest && threshold->get<std::int64_t>() <= kHighest;
        if (!fits)
            return at.error("threshold", threshold->dump() + " is outside 32 bits (" + std::to_string(kLowest) +
                                             " to " + std::to_string(kHighest) + ")");
        // The cast keeps the value because the range was checked just before; moving it above that
        // check would let large numbers change silently.
        read.threshold = static_cast<std::int32_t>(threshold->get<std::int64_t>());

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
            // The level number is raised by one for the message while the logo keeps its index in
            // the list.
            Place logo_at{file, label, static_cast<int>(i + 1), static_cast<int>(n)};
            auto logo = ReadLogo((*logos)[n], folder, logo_at, options, warnings);
            if (!logo) return engine::Error{logo.error()};
            read.logos.push_back(logo.release());
        }
        out.push_back(std::move(read));
    }
    return out;
}

// Records the first error of a parse, with its byte offset, and builds nothing.
class FirstError final : public nlohmann::json_sax<json> {
public:
    std::size_t position = 0;
    std::string text;

    // The value handlers all return true, so the pass runs on until the text ends or an error
    // comes. sax_parse then gives false only when parse_error was called.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception& error) override {
        position = at;
        // The library's message begins with a bracketed tag. For a syntax error the text is kept
        // from "syntax error" on; for others, such as a number overflow, what follows "] " is
        // kept. If neither mark is found, the message stays whole.
        text = error.what();
        // Keep the reader's description, not its own prefix and position.
        if (auto syntax = text.find("syntax error"); syntax != std::string::npos) text = text.substr(syntax);
        else if (auto end = text.find("] "); end != std::string::npos) text = text.substr(end + 2);
        return false;
    }
};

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

}   // namespace

// Pools come in multiples of seven: 4 characters give 7 letters, 5 to 10 give 14, and 11 or more
// give 21. Blanks in the name count as characters, since ReadLogo passes the length of the whole
// name.
int PoolSizeFor(std::size_t length) {
    if (length <= 4) return 7;
    if (length <= 10) return 14;
    return 21;
}

engine::Result<Catalogue> TryParseCatalogue(const std::string& text, const std::filesystem::path& folder,
                                            const std::string& file_label, const CatalogueOptions& options) {
    Catalogue catalogue;
    catalogue.folder = folder;
    try {
        json root;
        try {
            // The inner try separates bad JSON, which gets a line and a column, from other faults
            // of the library, which reach the outer handler.
            root = json::parse(text);
        } catch (const json::exception& e) {
            // A second pass finds the error with its place: json::parse reports a number too large
            // for a double (1e400) as an out_of_range exception that its parse_error handlers never
            // see. A sound file, the usual case, is read once.
            FirstError first;
            if (!json::sax_parse(text, &first)) {
                return engine::Error{"catalogue " + file_label + ": malformed JSON at " +
                                     LineAndColumn(text, first.position) + ": " + first.text};
            }
            // Reached when the second pass found no error although the first one threw; the outer
            // catch turns it into an error result.
            throw;
        }
        if (!root.is_object()) return engine::Error{"catalogue " + file_label + ": the top level must be an object"};
        auto classic = ReadCategory(root, "classic", kClassicLevels, folder, file_label, options, catalogue.warnings);
        if (!classic) return engine::Error{classic.error()};
        auto modes = ReadCategory(root, "modes", kModesLevels, folder, file_label, options, catalogue.warnings);
        if (!modes) return engine::Error{modes.error()};
        // The levels are moved in only after both categories have passed.
        catalogue.classic = classic.release();
        catalogue.modes = modes.release();
    } catch (const json::exception& e) {
        // NOTE: the second pass makes this unreachable; it keeps a reader fault from ending the game.
        return engine::Error{"catalogue " + file_label + ": cannot be read: " + e.what()};
    }
    return catalogue;
}

// Picture paths are taken from the folder that holds the catalogue, so the file and its pictures
// can move together. For a bare file name that folder is empty, and the paths then start from the
// current directory.
engine::Result<Catalogue> TryLoadCatalogue(const std::filesystem::path& file, const CatalogueOptions& options) {
    auto text = TryReadTextFile(file);
    if (!text) return engine::Error{"catalogue " + file.string() + ": cannot be read"};
    return TryParseCatalogue(text.value(), file.parent_path(), file.string(), options);
}

}   // namespace emblem
