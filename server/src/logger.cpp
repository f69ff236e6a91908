/*
 * Writes timestamped lines to standard error and thins out a trouble that repeats. LogFlood counts
 * events under its own mutex and passes a line to the sink, or to log_line when none is set;
 * log_line then takes a second, process-wide mutex for the write.
 */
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
    // The unsigned cast keeps bytes from 0x80 up, such as UTF-8 text, which a signed char would
    // make negative and blank out. An embedded NUL becomes a space too, so %s does not end the
    // line early.
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s.%03dZ [%s] %s\n", stamp, static_cast<int>(millis), name, clean.c_str());
    std::fflush(stderr);
}

}   // namespace emblem::server

namespace emblem::server {

LogFlood::LogFlood(std::chrono::seconds interval, Clock clock, Sink sink)
    : interval_(interval), clock_(std::move(clock)), sink_(std::move(sink)) {}

std::chrono::steady_clock::time_point LogFlood::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

// Called with the mutex held, so that the lines keep the order of the events.
void LogFlood::say(LogLevel level, const std::string& text) {
    // The sink must not call back into the same LogFlood: the mutex is held and not recursive.
    if (sink_) sink_(level, text);
    else log_line(level, text);
}

void LogFlood::happened(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    const auto at = now();
    ++unsaid_;
    ++since_begun_;
    // With a 60 s interval and events at 0, 10, 20 and 65 s, lines come out at 0 and at 65, the
    // second ending "(3 times in the last 65 s)".
    if (any_line_ && at - last_line_ < interval_) return;
    std::string line(text);
    if (unsaid_ > 1)
        line += " (" + std::to_string(unsaid_) + " times in the last " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(at - last_line_).count()) + " s)";
    if (!said_) since_begun_ = unsaid_;
    said_ = true;
    any_line_ = true;
    unsaid_ = 0;
    last_line_ = at;
    say(level, line);
}

void LogFlood::cleared(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!said_) return;
    said_ = false;
    unsaid_ = 0;
    // The interval restarts here, so a trouble that returns soon is only counted at first.
    last_line_ = now();
    const auto total = since_begun_;
    since_begun_ = 0;
    say(LogLevel::Info, std::string(text) + " (after " + std::to_string(total) + " failures)");
}

}   // namespace emblem::server
