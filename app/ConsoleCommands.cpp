// The console's commands, one row each: name, arguments, what it does and prints (the docs'
// command table is made from these rows, see docs/console.md), and its handler.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <type_traits>

#include "app/Console.h"
#include "app/ConsoleWords.h"
#include "engine/numbers.h"

namespace emblem {
namespace {

using engine::ui::Node;
using Answer = ConsoleSession::Answer;
using namespace console_words;

// A day of virtual time (7,776,000 frames) is far past anything a script needs.
constexpr double kLongestWait = 86400;

// Numbers in their shortest form: 7, 0.5, 2.5 (virtual time is kept to a microsecond).
std::string FormatNumber(double value, int decimals) {
    // A value less than half a step of the last decimal away from a whole number prints as that
    // number. With 3 decimals the limit is 0.0005, so 0.9996, which is 0.0004 from 1, gives "1".
    if (std::fabs(value - std::round(value)) < 0.5 * std::pow(10.0, -decimals)) {
        char buffer[32];
        // Small negative values round to -0.0, which printf would write as "-0"; the comparison
        // treats it as equal to 0 and puts a plain 0.0 in its place.
        std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value) == 0 ? 0.0 : std::round(value));
        return buffer;
    }
    char buffer[64];
    // Written with the full count of decimals first, then shortened from the right: 2.5 with 6
    // decimals becomes "2.500000" and loses its five zeros.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // A value exactly half a step from a whole number is not caught by the first test and can
    // still round to nothing but zeros; this and the next line then remove the bare point and the
    // minus sign of "-0".
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

std::string FormatColor(const engine::ui::Color& c) {
    return FormatNumber(c.r, 3) + " " + FormatNumber(c.g, 3) + " " + FormatNumber(c.b, 3) + " " + FormatNumber(c.a, 3);
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// The shared prefix is what tells a failed command's answer from a value.
std::string Error(const std::string& message) { return "error: " + message; }

Answer One(std::string text) { return {std::move(text)}; }

Answer NoObject(std::string_view path) { return One(Error("no object " + std::string(path))); }

// A list answer: its lines, then "end".
Answer List(std::vector<std::string> lines) {
    // An empty list still answers with this one line, so whoever reads the output knows where an
    // answer of unknown length stops.
    lines.push_back("end");
    return lines;
}

// NOTE: texts are printed as they are; execute() makes every answer line printable (a line
// break inside a text becomes \n, so the answer stays one line).
std::string FieldText(const engine::FieldRef& field) {
    // The branch is picked at compile time for each type a field reference can hold. A type not
    // named below lands in the last branch and must have size(), or this does not compile; a new
    // scalar type therefore needs a branch of its own.
    return std::visit(
        [](const auto& alternative) -> std::string {
            using A = std::decay_t<decltype(alternative)>;
            // This alternative is held by value and brings its own address and length function;
            // the other ones are pointers to the field itself.
            if constexpr (std::is_same_v<A, engine::OpaqueList>) {
                return std::to_string(alternative.length(alternative.address));
            } else {
                using T = std::remove_pointer_t<A>;
                const auto* ref = alternative;
                if constexpr (std::is_same_v<T, std::int32_t>) return std::to_string(*ref);
                else if constexpr (std::is_same_v<T, bool>) return Bool(*ref);
                else if constexpr (std::is_same_v<T, float>) return FormatNumber(*ref, 6);
                else if constexpr (std::is_same_v<T, std::string>) return *ref;
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    return ref->has_value() ? **ref : "<none>";
                else if constexpr (std::is_same_v<T, engine::ui::Color>) return FormatColor(*ref);
                else if constexpr (std::is_same_v<T, engine::ui::NodeRef>) return *ref ? (*ref)->name : "<none>";
                else if constexpr (std::is_same_v<T, engine::anim::Animator*>) return *ref ? (*ref)->label() : "<none>";
                else if constexpr (std::is_same_v<T, engine::audio::Source*>) return *ref ? (*ref)->label() : "<none>";
                else return std::to_string(ref->size());   // lists and arrays print their length
            }
        },
        field);
}

// `PATH`: the answer of `answer(node)`, or the error for a path that names no live object.
template <typename Body>
Answer AtPath(const ConsoleSession& console, std::string_view path, Body answer) {
    // The path is resolved afresh for each command and the node is not kept, because a later
    // command may destroy the object.
    Node* node = console.resolve(path);
    if (!node) return NoObject(path);
    return One(answer(*node));
}

// `PATH`: the first text component at or below the object.
template <typename Body>
Answer AtText(const ConsoleSession& console, std::string_view path, Body answer) {
    Node* node = console.resolve(path);
    if (!node) return NoObject(path);
    // A path that leads nowhere and an object without text give different errors, so a script can
    // tell a wrong path from a missing component.
    auto* text = node->first_text();
    if (!text) return One(Error("no text at " + std::string(path)));
    return One(answer(*text));
}

// `PATH [N]`: the N-th image, counted from the object's own, then its descendants' depth first.
template <typename Body>
Answer AtImage(const ConsoleSession& console, std::string_view arguments, Body answer) {
    auto [path, number] = SplitFirst(arguments);
    int n = 0;
    if (!number.empty()) {
        auto parsed = ParseIndex(number);
        // -1 marks a number that did not parse. It is reported only after the path has been
        // resolved, so a line with both a wrong path and a wrong number answers "no object".
        n = parsed ? *parsed : -1;
    }
    Node* node = console.resolve(path);
    if (!node) return NoObject(path);
    if (n < 0) return One(Error("bad image number"));
    // A number past the last image gives null here and is answered as an error that repeats the
    // number, which is 0 when none was given.
    auto* image = node->image_at(n);
    if (!image) return One(Error("no image " + std::to_string(n) + " at " + std::string(path)));
    return One(answer(*image));
}

// The object's own slider, else the first one below it.
engine::ui::Slider* FindSlider(Node& at) {
    // Returns a pointer into the node, good only while that node lives. A node's own slider wins
    // over those below it, and each child's whole subtree is searched before the next child.
    if (at.slider) return &*at.slider;
    for (const auto& child : at.children())
        if (auto* found = FindSlider(*child)) return found;
    return nullptr;
}

// Gives null for an unknown name, for a field that is not an audio source and for a source field
// that is not set; the callers answer all three with the same error. The registry holds the
// address of the field, hence the extra dereference to reach the source itself.
engine::audio::Source* FindSource(const engine::Registry& registry, std::string_view qualified) {
    const engine::FieldRef* field = registry.find_field(qualified);
    auto* source_field = field ? std::get_if<engine::audio::Source**>(field) : nullptr;
    return source_field && *source_field ? **source_field : nullptr;
}

}   // namespace

// The handlers capture nothing, as `run` is a plain function pointer; the session comes in as an
// argument instead. Being written inside a member function, they may use its private engine_,
// run_frame_ and help(). The dispatcher goes through these rows before the commands added by
// add_command, so an added command with a name from this table would never run. Row order is also
// the order of `help` and of the docs' table.
std::span<const ConsoleSession::Command> ConsoleSession::commands() {
    static const Command kCommands[] = {
        {"call", "Class.Operation [ARG ...]",
         "calls a public operation of the scene object; arguments are parsed by the operation's parameter types: "
         "integers in decimal, floating-point numbers in decimal (`3.7`, `-0.5`), bools as `true`/`false`, strings "
         "as the rest of the line after the previous arguments (a string followed by other parameters leaves their "
         "words, one each, at the end of the line: `call PlayfabManager.SendLeaderboard 3.7 Essai false`); a list "
         "of `Logos` is named by its field, e.g. `GameManager.logosNiv2`, `ArchiveManager.logosModesNiv3`",
         "`ok`",
         [](ConsoleSession& console, std::string_view arguments) {
             // Only the target is split off here. The rest of the line goes on unsplit, because
             // how to cut it depends on the operation's parameter types, which the registry knows.
             auto [target, rest] = SplitFirst(arguments);
             auto status = console.engine_.registry().call(target, rest);
             // No frame runs in this command, so UI objects the operation destroyed are collected
             // here, before the next command resolves a path. This happens before the status is
             // looked at, and so after a failed call too.
             engine::ui::collect_destroyed();
             return One(status ? "ok" : Error(status.error()));
         }},
        {"tap", "PATH", "a player's tap on the object: runs its button's click handlers, as a tap would",
         "`ok`, or `ignored` when the object or one of its parents is hidden or its button does not take taps",
         [](ConsoleSession& console, std::string_view path) {
             Node* node = console.resolve(path);
             if (!node) return NoObject(path);
             // A click handler may destroy the very object that was tapped, so `node` must not be
             // used once the collection below has run; the answer needs only the result.
             auto result = engine::ui::tap(*node);
             engine::ui::collect_destroyed();
             return One(result == engine::ui::TapResult::Handled ? "ok" : "ignored");
         }},
        {"key", "back", "the back key is released during the next frame; runs that one frame", "`ok`",
         [](ConsoleSession& console, std::string_view key) {
             if (key != "back") return One(Error("unknown key " + std::string(key)));
             // The release has to be recorded before the frame runs, since that frame is the one
             // meant to see it.
             console.engine_.device().release_back_key();
             console.run_frame_();
             return One("ok");
         }},
        {"frames", "N", "runs N frames", "`ok`",
         [](ConsoleSession& console, std::string_view number) {
             // A count of 0 runs no frame and still answers `ok`.
             auto count = ParseIndex(number);
             if (!count) return One(Error("frames needs a count"));
             for (int i = 0; i < *count; ++i) console.run_frame_();
             return One("ok");
         }},
        {"wait", "S",
         "runs frames until S seconds (decimal) of virtual time have passed; S must be a finite number from 0 to "
         "86400 (a day), else `error: wait needs seconds from 0 to 86400`",
         "`ok`",
         [](ConsoleSession& console, std::string_view text) {
             double seconds = 0;
             // Parsing stops at the first character that does not belong to the number, so the end
             // must be compared with the end of the text: "3x" parses as 3 but is refused for the
             // "x" left over.
             auto [end, ec] = engine::from_chars_real(text.data(), text.data() + text.size(), seconds);
             if (ec != std::errc() || end != text.data() + text.size()) return One(Error("wait needs seconds"));
             // NOTE: NaN compares false with everything, so the range test is written to refuse it.
             if (!(std::isfinite(seconds) && seconds >= 0 && seconds <= kLongestWait))
                 return One(Error("wait needs seconds from 0 to " + FormatNumber(kLongestWait, 0)));
             engine::Runtime& runtime = console.engine_.runtime();
             // The goal is fixed once, as an absolute time, and the loop stops at the first frame
             // that reaches it. The microsecond of tolerance keeps a sum of frame times that ends
             // a hair short from costing one more frame. At 90 virtual frames a second `wait 0.5`
             // runs 45 frames, `wait 0.01` runs one and `wait 0` none.
             const double until = runtime.time() + seconds;
             while (runtime.time() < until - 1e-6) console.run_frame_();
             return One("ok");
         }},
        {"get", "Class.field",
         "a scalar field: integer in decimal, bool `true`/`false`, string as it is, `<none>` for a none string; a "
         "list or array field prints its length",
         "the value",
         [](ConsoleSession& console, std::string_view name) {
             // The name goes to the registry whole, so this takes a field and not a path: an index
             // or a child name after it is not resolved here as it is for PATH commands.
             const engine::FieldRef* field = console.engine_.registry().find_field(name);
             if (!field) return One(Error("no field " + std::string(name)));
             return One(FieldText(*field));
         }},
        {"text", "PATH", "the text of the first text component at or below PATH, depth first", "the text, as it is",
         [](ConsoleSession& console, std::string_view path) {
             return AtText(console, path, [](const engine::ui::Text& text) { return text.text; });
         }},
        {"active", "PATH", "the object's own shown flag", "`true` or `false`",
         [](ConsoleSession& console, std::string_view path) {
             // A `true` here does not mean the object can be seen: a hidden parent is not taken
             // into account, whereas `tap` does answer `ignored` for one.
             return AtPath(console, path, [](const Node& node) { return Bool(node.active); });
         }},
        {"color", "PATH [N]",
         "colour of the N-th image (default 0: the object's own image, then its descendants' images depth first)",
         "`r g b a`, each with at most 3 decimals, e.g. `1 1 1 1`, `0.2 0.5 0 1`",
         [](ConsoleSession& console, std::string_view arguments) {
             return AtImage(console, arguments,
                            [](const engine::ui::Image& image) { return FormatColor(image.color); });
         }},
        {"textcolor", "PATH", "colour of the first text component at or below PATH", "`r g b a`, as for `color`",
         [](ConsoleSession& console, std::string_view path) {
             return AtText(console, path, [](const engine::ui::Text& text) { return FormatColor(text.color); });
         }},
        {"sprite", "PATH [N]", "sprite of the N-th image, counted as for `color`",
         "the sprite's catalogue path (CATALOGUE.md) or scene name, or `<none>`",
         [](ConsoleSession& console, std::string_view arguments) {
             return AtImage(console, arguments, [](const engine::ui::Image& image) {
                 // An image without a sprite gets a word of its own, so the answer is not an empty
                 // line.
                 return image.sprite.empty() ? std::string("<none>") : image.sprite;
             });
         }},
        {"enabled", "PATH [N]", "whether the N-th image component is enabled", "`true` or `false`",
         [](ConsoleSession& console, std::string_view arguments) {
             // This flag belongs to the image component; the object's shown flag is separate and
             // is read with `active`.
             return AtImage(console, arguments, [](const engine::ui::Image& image) { return Bool(image.enabled); });
         }},
        {"interactable", "PATH", "whether the object's button takes taps", "`true` or `false`",
         [](ConsoleSession& console, std::string_view path) {
             return AtPath(console, path,
                           [](const Node& node) { return Bool(node.button && node.button->interactable); });
         }},
        {"children", "PATH", "number of live children", "the number",
         [](ConsoleSession& console, std::string_view path) {
             return AtPath(console, path, [](const Node& node) { return std::to_string(node.children().size()); });
         }},
        {"names", "PATH", "names of the live children, in order",
         "the names separated by single blanks (empty line if none)",
         [](ConsoleSession& console, std::string_view path) {
             return AtPath(console, path, [](const Node& node) {
                 std::string names;
                 // The blank goes before each name except the first: children A, B and C give "A B
                 // C", with none at the end.
                 for (const auto& child : node.children()) names += (names.empty() ? "" : " ") + child->name;
                 return names;
             });
         }},
        {"slider", "PATH", "the slider's value", "the value, as for `get` of a float (shortest form: `7`, `0.5`)",
         [](ConsoleSession& console, std::string_view path) {
             Node* node = console.resolve(path);
             if (!node) return NoObject(path);
             // The slider may sit on a descendant, so the path can name the object that contains
             // it.
             auto* slider = FindSlider(*node);
             if (!slider) return One(Error("no slider at " + std::string(path)));
             return One(FormatNumber(slider->value, 6));
         }},
        {"pref", "KEY", "reads the saved preference", "the integer (0 when absent)",
         [](ConsoleSession& console, std::string_view key) {
             // An absent preference reads as 0, so a forgotten key would look like a real answer
             // if it were not refused here.
             if (key.empty()) return One(Error("pref needs a key"));
             return One(std::to_string(console.engine_.prefs().get_int(key)));
         }},
        {"setpref", "KEY VALUE", "writes the saved preference", "`ok`",
         [](ConsoleSession& console, std::string_view arguments) {
             auto [key, value] = SplitFirst(arguments);
             // Key and value are both checked before anything is written, so a refused line leaves
             // the preference as it was.
             auto parsed = engine::detail::parse_int32(value);
             if (key.empty() || !parsed) return One(Error("setpref needs a key and an integer"));
             console.engine_.prefs().set_int(key, parsed.value());
             return One("ok");
         }},
        {"log", "", "*list*: every debug log line written since the previous `log` (or since start), oldest first",
         "`info: TEXT`, `warning: TEXT` or `error: TEXT` per line",
         [](ConsoleSession& console, std::string_view) {
             std::vector<std::string> lines;
             // Taking the entries marks them as read: a second `log` straight after this one
             // answers only "end".
             for (const auto& entry : console.engine_.log().take_unread())
                 lines.push_back(std::string(engine::Log::level_name(entry.level)) + ": " + entry.text);
             return List(std::move(lines));
         }},
        {"triggers", "", "*list*: every animator trigger fired since the previous `triggers`, oldest first",
         "`Class.field TRIGGER` per line, e.g. `MenuManager.animatorMenu QM`",
         [](ConsoleSession& console, std::string_view) { return List(console.engine_.animators().take_fired()); }},
        {"audio", "PATH", "an audio source's state", "`mute=true volume=0.6` (volume in the shortest form)",
         [](ConsoleSession& console, std::string_view name) {
             engine::audio::Source* source = FindSource(console.engine_.registry(), name);
             if (!source) return One(Error("no audio source " + std::string(name)));
             // The muted flag and the volume are separate: muting does not show as volume 0.
             return One("mute=" + Bool(source->mute) + " volume=" + FormatNumber(source->volume, 6));
         }},
        {"plays", "PATH", "*list*: the clips started on that audio source since the previous `plays` for it",
         "one clip name per line",
         [](ConsoleSession& console, std::string_view name) {
             engine::audio::Source* source = FindSource(console.engine_.registry(), name);
             if (!source) return One(Error("no audio source " + std::string(name)));
             // What was started is remembered by each source, so asking about one leaves the list
             // of another untouched.
             return List(source->take_started());
         }},
        {"urls", "", "*list*: the addresses handed to the platform's URL opener since the previous `urls`",
         "one address per line",
         [](ConsoleSession& console, std::string_view) { return List(console.engine_.device().take_opened_urls()); }},
        {"time", "", "the virtual time in seconds since start", "e.g. `2.5`",
         [](ConsoleSession& console, std::string_view) {
             // Six decimals match the microsecond to which virtual time is kept.
             return One(FormatNumber(console.engine_.runtime().time(), 6));
         }},
        {"requests", "",
         "*list*: the HTTP requests the game issued since the previous `requests`, oldest first (none with "
         "`\"online\": false`)",
         "`METHOD URL`, then for a request with a body a blank and the body on the same line",
         [](ConsoleSession& console, std::string_view) { return List(console.engine_.http().take_issued()); }},
        {"settle", "[S]",
         "runs frames paced to real time while any request is in flight, until none is or S seconds (default 10) of "
         "real time have passed",
         "`ok`, or `error: N requests in flight`",
         [](ConsoleSession& console, std::string_view text) {
             // Stays in force when no argument is given; a given one overwrites it.
             double limit = 10;
             if (!text.empty()) {
                 auto [end, ec] = engine::from_chars_real(text.data(), text.data() + text.size(), limit);
                 // The finite test is needed besides the range: NaN is neither below 0 nor above
                 // 3600 and would pass both comparisons. The upper limit matters because this
                 // command holds up its caller in real time, unlike `wait`.
                 if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(limit) || limit < 0 ||
                     limit > 3600) {
                     return One(Error("settle needs seconds, from 0 to 3600"));
                 }
             }
             // Frames paced to real time, so that answers from a real server can arrive.
             using Clock = std::chrono::steady_clock;
             // A steady clock is used so that a change of the system's time can neither cut the
             // wait short nor stretch it.
             const auto start = Clock::now();
             const auto deadline = start + std::chrono::duration<double>(limit);
             const auto frame = std::chrono::duration<double>(engine::Engine::kVirtualFrame);
             auto next = start;
             engine::http::Http& http = console.engine_.http();
             // With nothing in flight at the start, no frame runs and the answer is `ok` at once.
             // The deadline is checked between frames, so a frame that has begun is always
             // finished.
             while (http.in_flight() > 0 && Clock::now() < deadline) {
                 console.run_frame_();
                 // Each due time is counted from the one before, not from the present, so a slow
                 // frame does not shift the later ones. With frames of about 11.1 ms, one that
                 // takes 15 ms is followed by no sleep, as its due time has passed, and the next
                 // is still due at about 22.2 ms.
                 next += std::chrono::duration_cast<Clock::duration>(frame);
                 std::this_thread::sleep_until(next);
             }
             // Counted again after the loop, so requests that ended during the last frame are not
             // reported, even if the time ran out in it.
             const std::size_t left = http.in_flight();
             if (left > 0) return One(Error(std::to_string(left) + " requests in flight"));
             return One("ok");
         }},
        {"ads", "", "*list*: the ad layer's state",
         "`consent STATUS form=shown\\|hidden`, `banner shown\\|hidden`, `interstitial none\\|loaded\\|showing`, "
         "`rewarded none\\|loaded\\|showing` ([ads.md](ads.md))",
         [](ConsoleSession& console, std::string_view) {
             const engine::ads::Sdk& ads = console.engine_.ads();
             // One copy of the state serves all the lines below, so they describe the same moment.
             // The list has the same four lines whatever the state, and a script can rely on their
             // order.
             const engine::ads::State state = ads.state();
             return List({std::string("consent ") + engine::ads::consent_status_name(ads.consent_status()) +
                              " form=" + (state.consent_form_shown ? "shown" : "hidden"),
                          std::string("banner ") + (state.banner_shown ? "shown" : "hidden"),
                          std::string("interstitial ") + engine::ads::full_screen_state_name(state.interstitial),
                          std::string("rewarded ") + engine::ads::full_screen_state_name(state.rewarded)});
         }},
        {"help", "", "*list*: every command with its arguments and what it does, as in this table",
         "`COMMAND ARGUMENTS: WHAT IT DOES` per line, then `NAME: this session's own` for each command that script "
         "mode or the web page adds",
         [](ConsoleSession& console, std::string_view) { return console.help(); }},
    };
    // The table is static, so the returned span stays valid after the call, as do the literals its
    // rows point to.
    return kCommands;
}

}   // namespace emblem
