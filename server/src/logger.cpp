#include "logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace emblem::server {

void log_line(LogLevel level, std::string_view text) {
    static std::mutex mutex;
    const char* name = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    // Control characters would let a caller forge log lines; they never reach the log.
    std::string clean(text);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s.%03dZ [%s] %s\n", stamp, static_cast<int>(millis), name, clean.c_str());
    std::fflush(stderr);
}

}   // namespace emblem::server
