/*
 * Runs one console line and joins the answers into a buffer that the next call overwrites.
 */
#include "engine/web/console_bridge.h"

namespace engine::web {

const char* ConsoleBridge::answer(const char* line) {
    answer_.clear();
    if (!execute_) return "error: the game has not started\n";
    for (const std::string& text : execute_(line ? line : "")) answer_ += text + "\n";
    return answer_.c_str();
}

}   // namespace engine::web
