/*
 * Chooses between singular and plural texts by testing a count against a short list of numbers
 * held as text. FormOf asks TakesSingular which form applies and uses the fallback if that form is
 * absent.
 */
#include "menus/Wording.h"

#include <algorithm>
#include <charconv>

namespace emblem::wording {

bool TakesSingular(std::string_view rule, std::int64_t count) {
    if (rule.find_first_not_of(" \n\t") == std::string_view::npos) return count == 1;
    for (std::size_t i = 0; i < rule.size();) {
        const std::size_t start = rule.find_first_not_of(" \n\t", i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(rule.find_first_of(" \n\t", start), rule.size());
        std::int64_t value = 0;
        const auto [last, error] = std::from_chars(rule.data() + start, rule.data() + end, value);
        // The whole word must be a number, so "1x" never matches. With rule "0 1" and count 1, the
        // 0 fails and the second word matches.
        if (error == std::errc() && last == rule.data() + end && value == count) return true;
        i = end;
    }
    return false;
}

// Blanks are not skipped, so " 37" gives nullopt, as does a number too large for 64 bits.
std::optional<std::int64_t> LeadingCount(std::string_view text) {
    std::int64_t value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || last == text.data()) return std::nullopt;
    return value;
}

std::string FormOf(std::string_view rule, std::int64_t count, const std::optional<std::string>& one,
                   const std::optional<std::string>& other, const std::string& fallback) {
    const std::optional<std::string>& form = TakesSingular(rule, count) ? one : other;
    return form ? *form : fallback;
}

}   // namespace emblem::wording
