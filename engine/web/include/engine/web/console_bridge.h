#pragma once
// The page's way into the game's console: one line in, the answer lines out as one text (each
// line ended by a line break), for the page's tests and figures.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::web {

class ConsoleBridge {
public:
    /// Runs one console line and gives its answer lines.
    using Execute = std::function<std::vector<std::string>(std::string_view line)>;

    /// The console is open from now on.
    void attach(Execute execute) { execute_ = std::move(execute); }

    /// The answer to `line`; before attach(), one error line. The text stays valid until the
    /// next call.
    const char* answer(const char* line);

private:
    Execute execute_;
    std::string answer_;
};

}   // namespace engine::web
