#include "engine/log.h"

#include <cstdio>
#include <utility>

#include "engine/text.h"

namespace engine {

void Log::write(LogLevel level, std::string text) {
    if (echo_ == Echo::ToStandardError) {
        // The text may come from the network: no byte of it reaches the terminal as it is.
        const std::string_view name = level_name(level);
        std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(name.size()), name.data(), printable_line(text).c_str());
    }
    unread_.push_back(LogLine{level, std::move(text)});
    // Dropped in halves, so a long run costs one move of the kept lines per `keep_limit_` writes.
    if (keep_limit_ > 0 && unread_.size() >= 2 * keep_limit_) {
        unread_.erase(unread_.begin(), unread_.end() - static_cast<std::ptrdiff_t>(keep_limit_));
    }
}

std::vector<LogLine> Log::take_unread() { return std::exchange(unread_, {}); }

std::string_view Log::level_name(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "unknown";
}

}   // namespace engine
