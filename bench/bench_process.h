#pragma once
// The game as a separate process, as a player starts it: how long it takes to answer its
// first line (a script's first answer comes once the first frame is drawn and shown) and the
// largest resident size it reached.
#include <filesystem>
#include <string>
#include <vector>

namespace emblem::bench {

struct ProcessRun {
    int status = -1;             // the exit status; -1 when it could not start or was killed
    double first_line_ms = -1;   // from the start to its first line on standard output
    double peak_rss_mb = 0;      // the operating system's own count for the finished process
};

/// Runs `program arguments...` with standard input closed and standard error thrown away,
/// and waits for it to end.
ProcessRun RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);

/// The game program the benchmarks start: EMBLEM_BENCH_BINARY when set, else the one built
/// with them.
std::filesystem::path GameBinary();
/// A second game program to measure beside it in the same run (EMBLEM_BENCH_BASELINE), or empty.
std::filesystem::path BaselineBinary();

}   // namespace emblem::bench
