#pragma once
// The server's log: one line per entry on standard error, "TIME [LEVEL] TEXT", safe from any
// thread. Nothing secret goes in: no ticket, key, board code, device identifier or password.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace emblem::server {

enum class LogLevel { Info, Warning, Error };

void log_line(LogLevel level, std::string_view text);
inline void log_info(std::string_view text) { log_line(LogLevel::Info, text); }
inline void log_warning(std::string_view text) { log_line(LogLevel::Warning, text); }
inline void log_error(std::string_view text) { log_line(LogLevel::Error, text); }

/// One trouble that may repeat thousands of times a second (a full disk, a store that is down):
/// said the first time, then at most once per interval with how many times it happened since the
/// line before, and once when `cleared` says it is over. A trouble that comes back within the
/// interval is counted and said with the next line, so one that comes and goes writes no more
/// than two lines per interval either. Safe from any thread.
class LogFlood {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(LogLevel, std::string_view)>;

    explicit LogFlood(std::chrono::seconds interval = std::chrono::seconds(60), Clock clock = {}, Sink sink = {});

    /// The trouble happened (again); `text` says what.
    void happened(LogLevel level, std::string_view text);
    /// The trouble is over: said once, with the count, when the trouble had been said.
    void cleared(std::string_view text);

private:
    std::chrono::steady_clock::time_point now() const;
    void say(LogLevel level, const std::string& text);

    std::chrono::seconds interval_;
    Clock clock_;
    Sink sink_;
    std::mutex mutex_;
    bool said_ = false;   // the trouble was said and not yet cleared
    bool any_line_ = false;
    std::uint64_t unsaid_ = 0;        // times since the last line
    std::uint64_t since_begun_ = 0;   // times since the trouble was first said
    std::chrono::steady_clock::time_point last_line_{};
};

}   // namespace emblem::server
