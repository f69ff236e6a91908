#include "scene/Spelling.h"

#include <array>
#include <map>
#include <set>
#include <utility>

namespace emblem {
namespace {

// A depth-first search over the positions of the name that remembers every (position, tokens
// left) it has already seen fail. Tokens of equal text are one entry with a count, so the search
// never tries the same split again with a twin token or in another order: the work is bounded by
// the number of distinct ways to cover a prefix, not by the orders of the pool.
class Speller {
public:
    Speller(std::string_view letters, const std::vector<std::string>& pool) : letters_(letters) {
        std::map<std::string_view, int> counts;
        for (const auto& token : pool)
            if (!token.empty()) ++counts[token];
        for (const auto& [text, count] : counts) {
            texts_.push_back(text);
            left_.push_back(count);
        }
    }

    std::size_t steps = 0;

    bool from(std::size_t at) {
        ++steps;
        if (at == letters_.size()) return true;
        // Most names are spelled on the first path tried: no copy of the counts until a path fails.
        if (!failed_.empty() && failed_.count(std::make_pair(at, left_))) return false;
        for (std::size_t k = 0; k < texts_.size(); ++k) {
            if (left_[k] == 0 || letters_.substr(at, texts_[k].size()) != texts_[k]) continue;
            --left_[k];
            const bool spelled = from(at + texts_[k].size());
            ++left_[k];
            if (spelled) return true;
        }
        failed_.emplace(at, left_);
        return false;
    }

private:
    std::string_view letters_;
    std::vector<std::string_view> texts_;
    std::vector<int> left_;
    std::set<std::pair<std::size_t, std::vector<int>>> failed_;
};

// Every byte of the name must be somewhere in the pool as often as the name has it: a cheap
// refusal that settles most names that cannot be spelled before any search.
bool PoolHoldsEveryByte(std::string_view letters, const std::vector<std::string>& pool) {
    std::array<int, 256> available{};
    for (const auto& token : pool)
        for (char c : token) ++available[static_cast<unsigned char>(c)];
    for (char c : letters)
        if (--available[static_cast<unsigned char>(c)] < 0) return false;
    return true;
}

}   // namespace

SpellingCheck CheckSpelling(std::string_view name, const std::vector<std::string>& pool) {
    std::string letters;
    for (char c : name)
        if (c != ' ') letters += c;
    if (!PoolHoldsEveryByte(letters, pool)) return {false, 0};
    Speller speller(letters, pool);
    const bool spelled = speller.from(0);
    return {spelled, speller.steps};
}

bool CanSpell(std::string_view name, const std::vector<std::string>& pool) { return CheckSpelling(name, pool).spelled; }

}   // namespace emblem
