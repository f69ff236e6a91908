/*
 * Turns catalogue JSON into a flat list of counter paths, one per entry in each level's logos
 * array. The file variant reads the bytes, delegates to the text variant and puts the file name in
 * front of its errors. The walk goes through the classic category, then modes, with levels and
 * logos in array order, which fixes the order of the result. The first structural mismatch ends it
 * with an error, so a caller does not receive a partial list.
 */
#include "catalogue_paths.h"

#include <fstream>
#include <sstream>

#include <boost/json.hpp>

#include "game/Keys.h"

namespace emblem::server {
namespace json = boost::json;

engine::Result<std::vector<std::string>> catalogue_counter_paths_of_text(const std::string& text) {
    boost::system::error_code error;
    const json::value root = json::parse(text, error);
    if (error) return engine::Error{"the catalogue is not valid JSON: " + error.message()};
    if (!root.is_object()) return engine::Error{"the catalogue must hold a JSON object"};
    // The game's own description of its two categories names the counters.
    struct Category {
        const char* name;
        // Refers to the game's own object, without a copy; the qualified name is needed because
        // this local struct hides emblem::Category.
        const emblem::Category& category;
    };
    const Category categories[] = {{"classic", kClassic}, {"modes", kModes}};
    std::vector<std::string> paths;
    for (const auto& category : categories) {
        const std::string where = category.name;
        const json::value* object = root.get_object().if_contains(category.name);
        if (!object || !object->is_object())
            return engine::Error{"catalogue: " + where + " is missing or not an object"};
        const json::value* levels = object->get_object().if_contains("levels");
        if (!levels || !levels->is_array())
            return engine::Error{"catalogue: " + where + ".levels is missing or not an array"};
        // The game's level count is the authority: a catalogue with more or fewer levels is
        // refused, which also keeps the indexing below in range.
        const auto count = static_cast<std::size_t>(category.category.levels);
        if (levels->get_array().size() != count)
            return engine::Error{"catalogue: " + where + ".levels holds " + std::to_string(levels->get_array().size()) +
                                 " levels, not " + std::to_string(count)};
        for (std::size_t level = 0; level < count; ++level) {
            const json::value& entry = levels->get_array()[level];
            // An entry that is not an object becomes null here, so it gets the same error as one
            // without logos.
            const json::value* logos = entry.is_object() ? entry.get_object().if_contains("logos") : nullptr;
            if (!logos || !logos->is_array())
                return engine::Error{"catalogue: " + where + " level " + std::to_string(level + 1) +
                                     ": logos is missing or not an array"};
            for (std::size_t index = 0; index < logos->get_array().size(); ++index) {
                // Levels count from 1 but logos from 0: three logos in the first level give the
                // pairs (1, 0), (1, 1) and (1, 2). An empty logos array is accepted and adds
                // nothing.
                paths.push_back(keys::CounterPath(category.category, static_cast<std::int64_t>(level) + 1,
                                                  static_cast<std::int64_t>(index)));
            }
        }
    }
    return paths;
}

engine::Result<std::vector<std::string>> catalogue_counter_paths(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return engine::Error{"cannot read the catalogue " + file.string()};
    std::stringstream text;
    text << in.rdbuf();
    auto paths = catalogue_counter_paths_of_text(text.str());
    if (!paths) return engine::Error{file.string() + ": " + paths.error()};
    return paths;
}

}   // namespace emblem::server
