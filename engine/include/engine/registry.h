#pragma once
// The registry of the scene's classes: each scene object describes its fields (name -> field
// address) and its operations (name -> callable with parsed arguments). The scene's bindings
// (which control calls which operation), the console and script mode all go through it.
//
//   void GameManager::describe(engine::ClassInfo& info) {
//       info.field("nivActu", nivActu)
//           .operation("GenerateGame", *this, &GameManager::GenerateGame);
//   }
//
// Arguments are parsed by the parameter types: 32-bit integers in decimal, bools as
// true/false, floats in decimal, strings as the rest of the line after the previous
// arguments, and a list field named by "Class.field" for a `const std::vector<T>&` parameter.
// A string followed by other parameters leaves them their words, one each, at the end of the
// line: `SendLeaderboard(float, std::string, bool)` takes "3.7 two words false".
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/anim.h"
#include "engine/audio.h"
#include "engine/result.h"
#include "engine/ui.h"

namespace engine {

class Registry;

/// A list field whose element type the engine does not know (e.g. a list of logos).
struct OpaqueList {
    const void* address;
    std::type_index type;
    std::size_t (*length)(const void*);
};

using FieldRef =
    std::variant<std::int32_t*, bool*, float*, std::string*, std::optional<std::string>*, ui::Color*, ui::NodeRef*,
                 std::vector<ui::NodeRef>*, std::vector<std::int32_t>*, std::vector<ui::Color>*,
                 std::vector<std::string>*, anim::Animator**, audio::Source**, OpaqueList>;

/// Parses the argument text of an operation and calls it.
using Operation = std::function<Status(std::string_view arguments, const Registry& registry)>;

namespace detail {
/// Takes the next blank-separated word of `rest` (leading blanks skipped).
std::string_view next_word(std::string_view& rest);
Result<std::int32_t> parse_int32(std::string_view word);
Result<bool> parse_bool(std::string_view word);
Result<float> parse_float(std::string_view word);
Result<const void*> find_list(const Registry& registry, std::string_view qualified, std::type_index type);
/// Takes a string argument from `rest`: all of it but its last `words_after` words (those of the
/// parameters after the string), one leading blank dropped.
std::string take_string(std::string_view& rest, std::size_t words_after);

template <typename T>
struct ArgumentParser;

template <>
struct ArgumentParser<std::int32_t> {
    static Result<std::int32_t> parse(std::string_view& rest, const Registry&) { return parse_int32(next_word(rest)); }
};
template <>
struct ArgumentParser<bool> {
    static Result<bool> parse(std::string_view& rest, const Registry&) { return parse_bool(next_word(rest)); }
};
template <>
struct ArgumentParser<float> {
    static Result<float> parse(std::string_view& rest, const Registry&) { return parse_float(next_word(rest)); }
};
template <>
struct ArgumentParser<std::string> {
    // A string takes the rest of the line after the previous arguments (one blank dropped),
    // but for the words of the parameters after it.
    static Result<std::string> parse(std::string_view& rest, const Registry&, std::size_t words_after = 0) {
        return take_string(rest, words_after);
    }
};
template <typename T>
struct ArgumentParser<std::vector<T>> {
    static Result<const std::vector<T>*> parse(std::string_view& rest, const Registry& registry) {
        auto found = find_list(registry, next_word(rest), std::type_index(typeid(std::vector<T>)));
        if (!found) return Error{found.error()};
        return static_cast<const std::vector<T>*>(found.value());
    }
};

template <typename T>
using Bare = std::remove_cvref_t<T>;

template <typename T>
decltype(auto) unwrap(T& parsed) {
    if constexpr (std::is_pointer_v<T>) return *parsed;
    else return parsed;
}
}   // namespace detail

class ClassInfo {
public:
    explicit ClassInfo(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    ClassInfo& field(std::string field_name, FieldRef ref) {
        fields_.insert_or_assign(std::move(field_name), ref);
        return *this;
    }
    template <typename T>
    ClassInfo& list_field(std::string field_name, const std::vector<T>& list) {
        return field(std::move(field_name),
                     OpaqueList{&list, std::type_index(typeid(std::vector<T>)),
                                [](const void* p) { return static_cast<const std::vector<T>*>(p)->size(); }});
    }

    /// Registers a public operation `void Class::method(Args...)`.
    template <typename C, typename... Args>
    ClassInfo& operation(std::string operation_name, C& object, void (C::*method)(Args...)) {
        operations_.insert_or_assign(std::move(operation_name),
                                     [&object, method](std::string_view arguments, const Registry& registry) -> Status {
                                         return invoke_parsed<C, Args...>(object, method, arguments, registry);
                                     });
        return *this;
    }

    const FieldRef* find_field(std::string_view field_name) const;
    const Operation* find_operation(std::string_view operation_name) const;
    const std::map<std::string, FieldRef, std::less<>>& fields() const { return fields_; }
    const std::map<std::string, Operation, std::less<>>& operations() const { return operations_; }

private:
    template <typename C, typename... Args>
    static Status invoke_parsed(C& object, void (C::*method)(Args...), std::string_view arguments,
                                const Registry& registry) {
        std::string_view rest = arguments;
        std::tuple<
            std::optional<decltype(detail::ArgumentParser<detail::Bare<Args>>::parse(rest, registry).release())>...>
            parsed;
        std::string failure;
        std::size_t index = 0;
        auto parse_one = [&](auto& slot) {
            if (!failure.empty()) return;
            using Slot = std::remove_cvref_t<decltype(slot)>;
            using Value = typename Slot::value_type;
            using Parser = detail::ArgumentParser<detail::Bare<std::remove_pointer_t<Value>>>;
            auto result = [&] {
                if constexpr (std::is_same_v<Value, std::string>) {
                    return Parser::parse(rest, registry, sizeof...(Args) - index - 1);
                } else {
                    return Parser::parse(rest, registry);
                }
            }();
            if (!result) failure = "argument " + std::to_string(index + 1) + ": " + result.error();
            else slot = result.release();
            ++index;
        };
        std::apply([&](auto&... slots) { (parse_one(slots), ...); }, parsed);
        if (!failure.empty()) return Error{failure};
        if (!detail::next_word(rest).empty()) return Error{"too many arguments"};
        std::apply([&](auto&... slots) { (object.*method)(detail::unwrap(*slots)...); }, parsed);
        return {};
    }

    std::string name_;
    std::map<std::string, FieldRef, std::less<>> fields_;
    std::map<std::string, Operation, std::less<>> operations_;
};

class Registry {
public:
    /// Adds (or returns) the description of a class.
    ClassInfo& add_class(std::string name);
    const ClassInfo* find_class(std::string_view name) const;
    /// Forgets a class (an object that described itself is going away).
    void remove_class(std::string_view name);

    /// The field named "Class.field", or nullptr.
    const FieldRef* find_field(std::string_view qualified) const;
    /// Calls "Class.Operation" with its argument text.
    Status call(std::string_view qualified, std::string_view arguments) const;
    /// A click handler that calls "Class.Operation ARGS" and logs an error if the call fails.
    std::function<void()> binding(std::string qualified, std::string arguments, class Log& log) const;

private:
    std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes_;
};

}   // namespace engine

/// Describes a member under its own name, so each field is named once:
///   info.ENGINE_FIELD(nivActu).ENGINE_LIST_FIELD(logosNiv1).ENGINE_OPERATION(GenerateGame);
/// is info.field("nivActu", &nivActu).list_field("logosNiv1", logosNiv1)
///         .operation("GenerateGame", *this, &GameManager::GenerateGame).
#define ENGINE_FIELD(member) field(#member, &member)
#define ENGINE_LIST_FIELD(member) list_field(#member, member)
#define ENGINE_OPERATION(method) operation(#method, *this, &std::remove_cvref_t<decltype(*this)>::method)
