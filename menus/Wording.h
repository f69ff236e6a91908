#pragma once
// Texts that agree with a number: the singular and plural forms of a count, as the language
// file gives them beside its twenty keys. A file without those keys keeps the old texts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emblem::wording {

/// True when `count` takes the singular form under `rule`, the language file's "singulier"
/// text: the counts that take it, separated by blanks ("1" in English, "0 1" in French).
/// An empty rule means 1 alone.
bool TakesSingular(std::string_view rule, std::int64_t count);

/// The first whole number at the start of a text shown beside a count ("37 / 200" gives 37,
/// "41" gives 41); nullopt for a text that starts with no number (a count not read yet).
std::optional<std::int64_t> LeadingCount(std::string_view text);

/// `one` or `other` as `count` asks, each falling back to `fallback` when the file has none.
std::string FormOf(std::string_view rule, std::int64_t count, const std::optional<std::string>& one,
                   const std::optional<std::string>& other, const std::string& fallback);

/// Replaces every "{NAME}" of `pattern` by the value `lookup(NAME)` gives; a name it does not
/// know stays as it is.
template <typename Lookup>
std::string Fill(std::string_view pattern, Lookup lookup) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::size_t open = pattern.find('{', i);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            out.append(pattern.substr(i));
            break;
        }
        out.append(pattern.substr(i, open - i));
        const std::optional<std::string> value = lookup(std::string(pattern.substr(open + 1, close - open - 1)));
        out.append(value ? *value : std::string(pattern.substr(open, close - open + 1)));
        i = close + 1;
    }
    return out;
}

}   // namespace emblem::wording
