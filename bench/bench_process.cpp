/*
 * Starts a program as a child, times its first line of output through a pipe, and takes its exit
 * status and memory peak once it ends. RunProcess reads the output to its end before it waits, so
 * a child that writes a lot can't stall on a full pipe. The two path functions pick the programs
 * from the environment, where an empty variable counts as unset.
 */
#include "bench/bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace emblem::bench {

ProcessRun RunProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    ProcessRun run;
    int out[2];
    if (::pipe(out) != 0) return run;
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    // Reading ends once no write end is open, which is why the parent has closed its own by now.
    char byte = 0;
    while (::read(out[0], &byte, 1) == 1) {
        if (byte == '\n' && run.first_line_ms < 0)
            run.first_line_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    // Linux counts ru_maxrss in kilobytes: 204800 becomes 200 MB.
    run.peak_rss_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

std::filesystem::path GameBinary() {
    const char* chosen = std::getenv("EMBLEM_BENCH_BINARY");
    return chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::path(EMBLEM_BINARY);
}

std::filesystem::path BaselineBinary() {
    const char* chosen = std::getenv("EMBLEM_BENCH_BASELINE");
    return chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::path();
}

}   // namespace emblem::bench
