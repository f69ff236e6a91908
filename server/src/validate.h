#pragma once
// Checks of everything that comes from outside: names, counter paths, numbers, codes, links.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emblem::server {

/// 1 to 64 characters of A-Z a-z 0-9 _ - (statistic names, board entries, title ids, units).
bool is_name(std::string_view text);
/// A language code of an ad: 2 or 3 lower-case letters ("fr", "en", ...).
bool is_language_code(std::string_view text);
/// 1 to 8 names joined by "/", for example "StatsLogos/LogoFindNiv03/7".
bool is_counter_path(std::string_view text);
/// A decimal signed 32-bit integer: an optional "-", then 1 to 10 digits, nothing else.
std::optional<std::int32_t> parse_int32(std::string_view text);
/// A decimal 64-bit integer as the stores give it back.
std::optional<std::int64_t> parse_int64(std::string_view text);
/// Exactly `length` hexadecimal digits; lower case only when `lower_only`.
enum class HexCase { Lower, Upper, Any };
bool is_hex(std::string_view text, std::size_t length, HexCase hex_case);
/// An absolute http or https address of at most 2048 printable characters without blanks.
bool is_http_url(std::string_view text);
/// Printable UTF-8 text without control characters other than tab and new line.
bool is_clean_text(std::string_view text, std::size_t max_bytes);
/// The value of one query parameter of a target ("a=1&b=2"), without decoding; nullopt when
/// it is absent.
std::optional<std::string_view> query_parameter(std::string_view query, std::string_view name);

}   // namespace emblem::server
