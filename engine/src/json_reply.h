#pragma once
// Reading the services' JSON answers without trusting them (internal to the engine): no
// exception leaves these helpers, and every failure says what was wrong.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/result.h"

namespace engine::detail {

using Json = nlohmann::json;

/// The body as a JSON object, or why it is not one.
inline Result<Json> parse_json_object(std::string_view body) {
    Json root = Json::parse(body.begin(), body.end(), nullptr, false);
    if (root.is_discarded()) return Error{"not valid JSON"};
    if (!root.is_object()) return Error{"not a JSON object"};
    return root;
}

/// A member of an object, or nullptr.
inline const Json* member(const Json& object, std::string_view name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

/// A JSON integer that fits 32 bits.
inline std::optional<std::int32_t> as_int32(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(number);
    }
    return std::nullopt;
}

/// One line of JSON; text that is not UTF-8 is replaced rather than thrown at.
inline std::string dump_line(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}   // namespace engine::detail
