#pragma once
// The server's log: one line per entry on standard error, "TIME [LEVEL] TEXT", safe from any
// thread. Nothing secret goes in: no ticket, key, board code, device identifier or password.
#include <string_view>

namespace emblem::server {

enum class LogLevel { Info, Warning, Error };

void log_line(LogLevel level, std::string_view text);
inline void log_info(std::string_view text) { log_line(LogLevel::Info, text); }
inline void log_warning(std::string_view text) { log_line(LogLevel::Warning, text); }
inline void log_error(std::string_view text) { log_line(LogLevel::Error, text); }

}   // namespace emblem::server
