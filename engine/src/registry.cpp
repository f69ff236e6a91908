/*
 * Finds fields and operations by a "Class.Member" name and runs operations from plain text. A call
 * splits the name at its first dot, looks up the class and then the operation, and hands over the
 * raw argument text together with the registry itself. The functions in detail cut words off the
 * front of such text and turn them into typed values. Failures come back as an Error with a
 * readable message, which binding() sends to the log, since its callback returns nothing.
 */
#include "engine/registry.h"

#include <charconv>
#include <cmath>

#include "engine/log.h"
#include "engine/numbers.h"

namespace engine {

namespace detail {
namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string quoted(std::string_view word) {
    // NOTE: built by appending; `"\"" + std::string(word)` trips a false -Wrestrict in g++ 12.
    std::string text;
    text.reserve(word.size() + 2);
    text += '"';
    text += word;
    text += '"';
    return text;
}
}   // namespace

// Returns a view into the caller's text and moves `rest` past it: "  12 abc" yields "12" and
// leaves " abc". An empty word means that only blanks were left.
std::string_view next_word(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && is_blank(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !is_blank(rest[end])) ++end;
    const std::string_view word = rest.substr(start, end - start);
    // The blank after the word stays in `rest`: a string argument drops exactly one.
    rest.remove_prefix(end);
    return word;
}

// Takes text that may itself hold blanks, leaving the last `words_after` words in `rest`. With "
// big world 5" and one word after, the cut moves back from 12 to 11, so `rest` becomes "5" and the
// result is "big world". If there are too few words, the cut reaches 0 and the string is empty.
std::string take_string(std::string_view& rest, std::size_t words_after) {
    std::size_t cut = rest.size();
    for (std::size_t i = 0; i < words_after; ++i) {
        while (cut > 0 && is_blank(rest[cut - 1])) --cut;
        while (cut > 0 && !is_blank(rest[cut - 1])) --cut;
    }
    std::string_view text = rest.substr(0, cut);
    rest.remove_prefix(cut);
    // With no words after it, the string keeps its trailing blanks.
    if (words_after > 0) {
        while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return std::string(text);
}

Result<std::int32_t> parse_int32(std::string_view word) {
    if (word.empty()) return Error{"missing integer"};
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) return Error{quoted(word) + " is out of range for a 32-bit integer"};
    // Parsing stops at the first character that does not fit, so the end is compared too: "12abc"
    // would otherwise pass as 12.
    if (error != std::errc() || end != word.data() + word.size()) return Error{quoted(word) + " is not an integer"};
    return value;
}

Result<bool> parse_bool(std::string_view word) {
    if (word == "true") return true;
    if (word == "false") return false;
    if (word.empty()) return Error{"missing true or false"};
    return Error{quoted(word) + " is not true or false"};
}

Result<float> parse_float(std::string_view word) {
    if (word.empty()) return Error{"missing number"};
    float value = 0;
    const auto [end, error] = from_chars_real(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) return Error{quoted(word) + " is out of range for a number"};
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return Error{quoted(word) + " is not a number"};
    }
    return value;
}

// The address carries no type, so the stored type must equal the requested one before the caller
// may cast it back.
Result<const void*> find_list(const Registry& registry, std::string_view qualified, std::type_index type) {
    if (qualified.empty()) return Error{"missing list field"};
    const FieldRef* field = registry.find_field(qualified);
    if (!field) return Error{"no field " + std::string(qualified)};
    const auto* list = std::get_if<OpaqueList>(field);
    if (!list || list->type != type) return Error{std::string(qualified) + " is not a list of that kind"};
    return list->address;
}
}   // namespace detail

namespace {
struct Qualified {
    std::string_view class_name;
    std::string_view member;
};

// Both parts are views into `qualified` and last only as long as its text. "A.b.c" gives class "A"
// and member "b.c".
std::optional<Qualified> split(std::string_view qualified) {
    const std::size_t dot = qualified.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return Qualified{qualified.substr(0, dot), qualified.substr(dot + 1)};
}
}   // namespace

const FieldRef* ClassInfo::find_field(std::string_view field_name) const {
    auto found = fields_.find(field_name);
    return found == fields_.end() ? nullptr : &found->second;
}

const Operation* ClassInfo::find_operation(std::string_view operation_name) const {
    auto found = operations_.find(operation_name);
    return found == operations_.end() ? nullptr : &found->second;
}

// A repeated name returns the class already there. Each ClassInfo has its own allocation, so the
// reference survives later additions, until remove_class() destroys it.
ClassInfo& Registry::add_class(std::string name) {
    auto found = classes_.find(name);
    if (found == classes_.end()) {
        auto info = std::make_unique<ClassInfo>(name);
        found = classes_.emplace(std::move(name), std::move(info)).first;
    }
    return *found->second;
}

const ClassInfo* Registry::find_class(std::string_view name) const {
    auto found = classes_.find(name);
    return found == classes_.end() ? nullptr : found->second.get();
}

void Registry::remove_class(std::string_view name) {
    if (auto found = classes_.find(name); found != classes_.end()) classes_.erase(found);
}

const FieldRef* Registry::find_field(std::string_view qualified) const {
    const auto parts = split(qualified);
    if (!parts) return nullptr;
    const ClassInfo* info = find_class(parts->class_name);
    return info ? info->find_field(parts->member) : nullptr;
}

Status Registry::call(std::string_view qualified, std::string_view arguments) const {
    const auto parts = split(qualified);
    if (!parts) return Error{"no operation " + std::string(qualified) + " (expected Class.Operation)"};
    const ClassInfo* info = find_class(parts->class_name);
    if (!info) return Error{"no class " + std::string(parts->class_name)};
    const Operation* operation = info->find_operation(parts->member);
    if (!operation) return Error{"no operation " + std::string(qualified)};
    return (*operation)(arguments, *this);
}

// The callback holds the registry and the log by address, so both must outlive it. The name is
// looked up at each run, so the class may be registered after the binding is made; if it is
// missing, the run logs an error.
std::function<void()> Registry::binding(std::string qualified, std::string arguments, Log& log) const {
    return [this, qualified = std::move(qualified), arguments = std::move(arguments), &log] {
        const Status status = call(qualified, arguments);
        if (status.ok()) return;
        const std::string what = arguments.empty() ? qualified : qualified + " " + arguments;
        log.error(what + ": " + status.error());
    };
}

}   // namespace engine
