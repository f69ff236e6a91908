#include "app/Console.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <type_traits>
#include "engine/numbers.h"

namespace emblem {
namespace {

using engine::ui::Node;

// A day of virtual time (7,776,000 frames) is far past anything a script needs.
constexpr double kLongestWait = 86400;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Splits "command rest" at the first blank.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view line) {
    auto blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), Trim(line.substr(blank + 1))};
}

// Numbers in their shortest form: 7, 0.5, 2.5 (virtual time is kept to a microsecond).
std::string FormatNumber(double value, int decimals) {
    if (std::fabs(value - std::round(value)) < 0.5 * std::pow(10.0, -decimals)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value) == 0 ? 0.0 : std::round(value));
        return buffer;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

std::string FormatColor(const engine::ui::Color& c) {
    return FormatNumber(c.r, 3) + " " + FormatNumber(c.g, 3) + " " + FormatNumber(c.b, 3) + " " + FormatNumber(c.a, 3);
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// Every answer line is one line: a line break inside a text is printed as the two characters
// \n, so a driver reading one line per answer never takes the rest of a text for the next one.
std::string OneLine(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\n') line += "\\n";
        else if (c != '\r') line += c;
    }
    return line;
}

std::string Error(const std::string& message) { return "error: " + message; }

std::optional<int> ParseIndex(std::string_view word) {
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || value < 0) return std::nullopt;
    return value;
}

std::string FieldText(const engine::FieldRef& field) {
    return std::visit(
        [](const auto& alternative) -> std::string {
            using A = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<A, engine::OpaqueList>) {
                return std::to_string(alternative.length(alternative.address));
            } else {
                using T = std::remove_pointer_t<A>;
                const auto* ref = alternative;
                if constexpr (std::is_same_v<T, std::int32_t>) return std::to_string(*ref);
                else if constexpr (std::is_same_v<T, bool>) return Bool(*ref);
                else if constexpr (std::is_same_v<T, float>) return FormatNumber(*ref, 6);
                else if constexpr (std::is_same_v<T, std::string>) return OneLine(*ref);
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    return ref->has_value() ? OneLine(**ref) : "<none>";
                else if constexpr (std::is_same_v<T, engine::ui::Color>) return FormatColor(*ref);
                else if constexpr (std::is_same_v<T, engine::ui::NodeRef>) return *ref ? (*ref)->name : "<none>";
                else if constexpr (std::is_same_v<T, engine::anim::Animator*>) return *ref ? (*ref)->label() : "<none>";
                else if constexpr (std::is_same_v<T, engine::audio::Source*>) return *ref ? (*ref)->label() : "<none>";
                else return std::to_string(ref->size());   // lists and arrays print their length
            }
        },
        field);
}

}   // namespace

// Every object the console reaches is reached through the engine's registry; the scene is only
// asked for so that a session cannot be made for an engine without one.
ConsoleSession::ConsoleSession(engine::Engine& engine, Scene& /*scene*/, std::function<void()> run_frame)
    : engine_(engine), run_frame_(std::move(run_frame)) {
    if (!run_frame_) run_frame_ = [this] { engine_.run_frame(engine::Engine::kVirtualFrame); };
}

void ConsoleSession::add_command(std::string name, std::function<std::vector<std::string>(std::string_view)> handler) {
    extra_[std::move(name)] = std::move(handler);
}

Node* ConsoleSession::resolve(std::string_view path) const {
    std::string_view head = path.substr(0, path.find('/'));
    std::string_view tail = head.size() < path.size() ? path.substr(head.size()) : std::string_view{};

    Node* node = nullptr;
    std::optional<int> index;
    std::string_view field_name = head;
    if (auto open = head.find('['); open != std::string_view::npos) {
        if (head.back() != ']') return nullptr;
        index = ParseIndex(head.substr(open + 1, head.size() - open - 2));
        if (!index) return nullptr;
        field_name = head.substr(0, open);
    }
    const engine::FieldRef* field = engine_.registry().find_field(field_name);
    if (!field) return nullptr;
    if (index) {
        auto* list = std::get_if<std::vector<engine::ui::NodeRef>*>(field);
        if (!list || static_cast<std::size_t>(*index) >= (*list)->size()) return nullptr;
        node = (**list)[*index].get();
    } else {
        auto* ref = std::get_if<engine::ui::NodeRef*>(field);
        if (!ref) return nullptr;
        node = (*ref)->get();
    }
    while (node && !tail.empty()) {
        tail.remove_prefix(1);   // the '/'
        const auto next = tail.find('/');
        const std::string_view name = tail.substr(0, next);
        node = node->find_child(name);
        tail = next == std::string_view::npos ? std::string_view{} : tail.substr(next);
    }
    return node;
}

std::vector<std::string> ConsoleSession::execute(std::string_view raw_line) {
    const std::string_view line = Trim(raw_line);
    auto [command, rest] = SplitFirst(line);
    auto one = [](std::string text) { return std::vector<std::string>{std::move(text)}; };
    auto no_object = [&](std::string_view path) { return one(Error("no object " + std::string(path))); };

    // PATH [N] for the image commands.
    auto path_and_index = [&](std::string_view args) -> std::pair<std::string_view, int> {
        auto [path, number] = SplitFirst(args);
        if (number.empty()) return {path, 0};
        auto parsed = ParseIndex(number);
        return {path, parsed ? *parsed : -1};
    };

    if (command.empty()) return one(Error("empty command"));

    if (command == "call") {
        auto [target, arguments] = SplitFirst(rest);
        auto status = engine_.registry().call(target, arguments);
        engine::ui::collect_destroyed();
        return one(status ? "ok" : Error(status.error()));
    }
    if (command == "tap") {
        Node* node = resolve(rest);
        if (!node) return no_object(rest);
        auto result = engine::ui::tap(*node);
        engine::ui::collect_destroyed();
        return one(result == engine::ui::TapResult::Handled ? "ok" : "ignored");
    }
    if (command == "key") {
        if (rest != "back") return one(Error("unknown key " + std::string(rest)));
        engine_.device().release_back_key();
        run_frame_();
        return one("ok");
    }
    if (command == "frames") {
        auto count = ParseIndex(rest);
        if (!count) return one(Error("frames needs a count"));
        for (int i = 0; i < *count; ++i) run_frame_();
        return one("ok");
    }
    if (command == "wait") {
        double seconds = 0;
        auto [end, ec] = engine::from_chars_real(rest.data(), rest.data() + rest.size(), seconds);
        if (ec != std::errc() || end != rest.data() + rest.size()) return one(Error("wait needs seconds"));
        // NOTE: NaN compares false with everything, so the range test is written to refuse it.
        if (!(std::isfinite(seconds) && seconds >= 0 && seconds <= kLongestWait))
            return one(Error("wait needs seconds from 0 to " + FormatNumber(kLongestWait, 0)));
        const double until = engine_.runtime().time() + seconds;
        while (engine_.runtime().time() < until - 1e-6) run_frame_();
        return one("ok");
    }
    if (command == "get") {
        const engine::FieldRef* field = engine_.registry().find_field(rest);
        if (!field) return one(Error("no field " + std::string(rest)));
        return one(FieldText(*field));
    }
    if (command == "text" || command == "textcolor") {
        Node* node = resolve(rest);
        if (!node) return no_object(rest);
        auto* text = node->first_text();
        if (!text) return one(Error("no text at " + std::string(rest)));
        return one(command == "text" ? OneLine(text->text) : FormatColor(text->color));
    }
    if (command == "active") {
        Node* node = resolve(rest);
        if (!node) return no_object(rest);
        return one(Bool(node->active));
    }
    if (command == "color" || command == "sprite" || command == "enabled") {
        auto [path, n] = path_and_index(rest);
        Node* node = resolve(path);
        if (!node) return no_object(path);
        if (n < 0) return one(Error("bad image number"));
        auto* image = node->image_at(n);
        if (!image) return one(Error("no image " + std::to_string(n) + " at " + std::string(path)));
        if (command == "color") return one(FormatColor(image->color));
        if (command == "sprite") return one(image->sprite.empty() ? "<none>" : image->sprite);
        return one(Bool(image->enabled));
    }
    if (command == "interactable") {
        Node* node = resolve(rest);
        if (!node) return no_object(rest);
        return one(Bool(node->button && node->button->interactable));
    }
    if (command == "children" || command == "names") {
        Node* node = resolve(rest);
        if (!node) return no_object(rest);
        if (command == "children") return one(std::to_string(node->children().size()));
        std::string names;
        for (const auto& child : node->children()) names += (names.empty() ? "" : " ") + child->name;
        return one(names);
    }
    if (command == "slider") {
        Node* node = resolve(rest);
        if (!node) return no_object(rest);
        // The object's own slider, else the first one below it.
        std::function<engine::ui::Slider*(Node&)> find = [&](Node& at) -> engine::ui::Slider* {
            if (at.slider) return &*at.slider;
            for (const auto& child : at.children())
                if (auto* found = find(*child)) return found;
            return nullptr;
        };
        auto* slider = find(*node);
        if (!slider) return one(Error("no slider at " + std::string(rest)));
        return one(FormatNumber(slider->value, 6));
    }
    if (command == "pref") {
        if (rest.empty()) return one(Error("pref needs a key"));
        return one(std::to_string(engine_.prefs().get_int(rest)));
    }
    if (command == "setpref") {
        auto [key, value] = SplitFirst(rest);
        auto parsed = engine::detail::parse_int32(value);
        if (key.empty() || !parsed) return one(Error("setpref needs a key and an integer"));
        engine_.prefs().set_int(key, parsed.value());
        return one("ok");
    }
    if (command == "log") {
        std::vector<std::string> lines;
        for (const auto& entry : engine_.log().take_unread())
            lines.push_back(std::string(engine::Log::level_name(entry.level)) + ": " + OneLine(entry.text));
        lines.push_back("end");
        return lines;
    }
    if (command == "triggers") {
        auto lines = engine_.animators().take_fired();
        lines.push_back("end");
        return lines;
    }
    if (command == "audio" || command == "plays") {
        const engine::FieldRef* field = engine_.registry().find_field(rest);
        auto* source_field = field ? std::get_if<engine::audio::Source**>(field) : nullptr;
        if (!source_field || !*source_field || !**source_field)
            return one(Error("no audio source " + std::string(rest)));
        engine::audio::Source& source = ***source_field;
        if (command == "audio") return one("mute=" + Bool(source.mute) + " volume=" + FormatNumber(source.volume, 6));
        auto lines = source.take_started();
        lines.push_back("end");
        return lines;
    }
    if (command == "urls") {
        auto lines = engine_.device().take_opened_urls();
        lines.push_back("end");
        return lines;
    }
    if (command == "time") return one(FormatNumber(engine_.runtime().time(), 6));
    if (command == "requests") {
        auto lines = engine_.http().take_issued();
        for (auto& line : lines) line = OneLine(line);
        lines.push_back("end");
        return lines;
    }
    if (command == "settle") {
        double limit = 10;
        if (!rest.empty()) {
            auto [end, ec] = engine::from_chars_real(rest.data(), rest.data() + rest.size(), limit);
            if (ec != std::errc() || end != rest.data() + rest.size() || !std::isfinite(limit) || limit < 0 ||
                limit > 3600) {
                return one(Error("settle needs seconds, from 0 to 3600"));
            }
        }
        // Frames paced to real time, so that answers from a real server can arrive.
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::duration<double>(limit);
        const auto frame = std::chrono::duration<double>(engine::Engine::kVirtualFrame);
        auto next = start;
        while (engine_.http().in_flight() > 0 && Clock::now() < deadline) {
            run_frame_();
            next += std::chrono::duration_cast<Clock::duration>(frame);
            std::this_thread::sleep_until(next);
        }
        const std::size_t left = engine_.http().in_flight();
        if (left > 0) return one(Error(std::to_string(left) + " requests in flight"));
        return one("ok");
    }

    if (command == "ads") {
        const engine::ads::Sdk& ads = engine_.ads();
        const engine::ads::State state = ads.state();
        return {std::string("consent ") + engine::ads::consent_status_name(ads.consent_status()) +
                    " form=" + (state.consent_form_shown ? "shown" : "hidden"),
                std::string("banner ") + (state.banner_shown ? "shown" : "hidden"),
                std::string("interstitial ") + engine::ads::full_screen_state_name(state.interstitial),
                std::string("rewarded ") + engine::ads::full_screen_state_name(state.rewarded), "end"};
    }

    if (auto extra = extra_.find(command); extra != extra_.end()) return extra->second(rest);
    return one(Error("unknown command " + std::string(command)));
}

}   // namespace emblem
