#pragma once
// The debug log: one entry per call, at information, warning or error level.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    enum class Echo { No, ToStandardError };

    /// Writes one entry at information level.
    void info(std::string text) { write(LogLevel::Info, std::move(text)); }
    /// Writes one entry at warning level.
    void warning(std::string text) { write(LogLevel::Warning, std::move(text)); }
    /// Writes one entry at error level.
    void error(std::string text) { write(LogLevel::Error, std::move(text)); }
    /// Writes one entry.
    void write(LogLevel level, std::string text);

    /// Every entry written since the previous call (or since start), oldest first.
    std::vector<LogLine> take_unread();
    /// Entries not yet taken, without taking them.
    const std::vector<LogLine>& unread() const { return unread_; }

    /// Keeps at most about `lines` unread entries, dropping the oldest (a window that nobody
    /// reads); 0, the default, keeps them all (the console reads them all).
    void set_keep_limit(std::size_t lines) { keep_limit_ = lines; }

    /// Whether entries are also printed on standard error as they are written.
    void set_echo(Echo echo) { echo_ = echo; }

    /// "info", "warning" or "error".
    static std::string_view level_name(LogLevel level);

private:
    std::vector<LogLine> unread_;
    std::size_t keep_limit_ = 0;
    Echo echo_ = Echo::No;
};

}   // namespace engine
