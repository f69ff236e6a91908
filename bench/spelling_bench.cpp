// The catalogue's spelling check on pools made to be hard: twin and overlapping multi-letter
// tokens with names they cannot spell (before, 10 such tokens took seconds, 12 over a minute).
//   build/bench/spelling_bench
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/Logos.h"
#include "scene/Spelling.h"

namespace {

struct Case {
    const char* name;
    const char* pool;
};

constexpr Case kCases[] = {
    {"ABABABABABABABABABABABCA", "AB AB AB AB AB AB AB AB AB AB AB AB C X Y Z W V U T S"},
    {"AAAAAAAAAAAAAAAAAAAAAAAB", "A AA AAA AAAA A AA AAA AAAA A AA AAA AAAA A AA AAA AAAA A AA AAA AAAA BA"},
    {"ABABABABABABABABABABABAC", "A B AB BA ABA BAB AB BA A B ABAB BABA AB BA ABA BAB A B AB BA CA"},
    {"BBABAAAABAAABAABBABBBBBB", "A A BAA BA AAAB ABB AAA AAB B A ABA BAAB B AB ABA A BBA BB AA ABAA BA"},
};

void SpellingCheck(benchmark::State& state) {
    const Case& c = kCases[state.range(0)];
    const auto pool = emblem::SplitAtBlanks(c.pool);
    std::size_t steps = 0;
    for (auto _ : state) {
        const auto check = emblem::CheckSpelling(c.name, pool);
        steps = check.steps;
        benchmark::DoNotOptimize(check);
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.SetLabel(c.name);
}
BENCHMARK(SpellingCheck)->DenseRange(0, 3);

}   // namespace

BENCHMARK_MAIN();
