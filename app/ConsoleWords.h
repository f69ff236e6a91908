#pragma once
// Splitting a console line into its words (the console's own; not a public header).
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace emblem::console_words {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Splits "command rest" at the first blank.
inline std::pair<std::string_view, std::string_view> SplitFirst(std::string_view line) {
    auto blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), Trim(line.substr(blank + 1))};
}

// A count or an index: a whole number from 0, nothing around it.
inline std::optional<int> ParseIndex(std::string_view word) {
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value < 0) return std::nullopt;
    return value;
}

}   // namespace emblem::console_words
