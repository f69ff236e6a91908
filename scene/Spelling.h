#pragma once
// The catalogue's spelling check: can the pool's tokens type the name?
#include <string>
#include <string_view>
#include <vector>

namespace emblem {

/// True when the name's characters, blanks left out, are the tokens of the pool put end to end,
/// each token used at most once (a token that appears twice may be used twice; empty tokens
/// type nothing). With one-character tokens this is: every character of the name has a token
/// of its own equal to it.
bool CanSpell(std::string_view name, const std::vector<std::string>& pool);

/// The same answer, with the number of search steps it took (tests and benchmarks watch it).
struct SpellingCheck {
    bool spelled = false;
    std::size_t steps = 0;
};
SpellingCheck CheckSpelling(std::string_view name, const std::vector<std::string>& pool);

}   // namespace emblem
