// The spelling check: the rule of the catalogue file, and a search that stays small however the
// pool is made.
#include <random>

#include <gtest/gtest.h>

#include "game/Logos.h"
#include "scene/Spelling.h"

namespace emblem {
namespace {

TEST(Spelling, FollowsTheRuleOfTheCatalogue) {
    struct Case {
        const char* name;
        const char* pool;
        bool spelled;
    };
    const Case cases[] = {
        {"ACME", "A C M E X Y Z", true},
        {"ACME", "E M C A", true},         // any order
        {"AAB", "A B C D E F G", false},   // a letter twice needs two tokens
        {"AAB", "A B A", true},
        {"AB CD", "A B C D", true},   // blanks are not typed
        {"ABCD", "AB CD X", true},    // longer tokens split the name
        {"ABDC", "ABC D X", false},
        {"ABAB", "AB X Y", false},   // a token is used once
        {"ABAB", "AB AB", true},     // its twin may be used too
        {"ABC", "A AB BC", true},    // needs A + BC, not AB + ...
        {"ABC", "AB B", false},
        {"ABC", "  A B  C", true},   // empty tokens type nothing
        {"CAF\xC3\x89", "C A F \xC3\x89", true},
        {"CAF\xC3\x89", "C A F E", false},
        {"", "A", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanSpell(c.name, emblem::SplitAtBlanks(c.pool)), c.spelled) << c.name << " / " << c.pool;
}

TEST(Spelling, TheSearchStaysSmallWhenTheNameCannotBeSpelled) {
    // Before, each of these tried every order of the twin or overlapping tokens: 10 tokens took
    // seconds and 12 over a minute. The search now counts its steps; a few thousand at most.
    struct Case {
        const char* what;
        std::string name;
        std::string pool;
        bool spelled;
    };
    const Case cases[] = {
        {"twelve twins, the end cannot be typed", "ABABABABABABABABABABABCA",
         "AB AB AB AB AB AB AB AB AB AB AB AB C X Y Z W V U T S", false},
        {"twenty-one twins", "ABABABABABABABABABABABAB",
         "AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB", true},
        {"overlapping runs, no token ends in B", "AAAAAAAAAAAAAAAAAAAAAAAB",
         "A AA AAA AAAA A AA AAA AAAA A AA AAA AAAA A AA AAA AAAA A AA AAA AAAA BA", false},
        {"mixed pieces", "ABABABABABABABABABABABBA", "A B AB BA ABA BAB AB BA A B ABAB BABA AB BA ABA BAB A B AB BA AA",
         true},
        {"mixed pieces, no token ends in C", "ABABABABABABABABABABABAC",
         "A B AB BA ABA BAB AB BA A B ABAB BABA AB BA ABA BAB A B AB BA CA", false},
    };
    for (const auto& c : cases) {
        const SpellingCheck check = CheckSpelling(c.name, emblem::SplitAtBlanks(c.pool));
        EXPECT_EQ(check.spelled, c.spelled) << c.what;
        EXPECT_LT(check.steps, 20000u) << c.what;
    }
}

// Every way of using the pool, tried one after the other: the rule as written, for small cases.
bool SpelledByTryingEverything(const std::string& letters, std::vector<std::string>& pool) {
    if (letters.empty()) return true;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const std::string token = pool[i];
        if (token.empty() || letters.compare(0, token.size(), token) != 0) continue;
        pool.erase(pool.begin() + static_cast<long>(i));
        const bool spelled = SpelledByTryingEverything(letters.substr(token.size()), pool);
        pool.insert(pool.begin() + static_cast<long>(i), token);
        if (spelled) return true;
    }
    return false;
}

TEST(Spelling, AgreesWithTryingEveryWayOnSmallRandomPools) {
    std::mt19937 random(14);
    auto word = [&](int longest) {
        std::string text;
        const int length = static_cast<int>(random() % static_cast<unsigned>(longest + 1));
        for (int i = 0; i < length; ++i) text += "AB"[random() % 2];
        return text;
    };
    int spelled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> pool;
        const int size = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < size; ++i) pool.push_back(word(3));
        const std::string name = word(9);
        const bool expected = SpelledByTryingEverything(name, pool);
        spelled += expected;
        ASSERT_EQ(CanSpell(name, pool), expected) << "name " << name << ", round " << round;
    }
    EXPECT_GT(spelled, 300) << "the random cases should cover both answers";
}

}   // namespace
}   // namespace emblem
