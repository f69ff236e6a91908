/*
 * Decides whether outside text may be used by looking at its bytes, without throwing or depending
 * on the locale. The yes-or-no checks return false and the parsers an empty optional for bad
 * input, so callers must test the result first. A counter path is split at its slashes and each
 * piece goes through the name check; the other checks stand alone. No state is kept between calls,
 * and a query value is a view into the caller's text, valid only while that text lives.
 */
#include "validate.h"

#include <charconv>

namespace emblem::server {
namespace {

bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}   // namespace

bool is_language_code(std::string_view text) {
    if (text.size() < 2 || text.size() > 3) return false;
    for (char c : text)
        if (c < 'a' || c > 'z') return false;
    return true;
}

bool is_name(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!is_name_character(c)) return false;
    return true;
}

bool is_counter_path(std::string_view text) {
    int segments = 0;
    while (true) {
        const auto slash = text.find('/');
        // Without a slash, substr takes the whole rest, so the last segment is checked too. Empty
        // segments fail here, which refuses "a//b", "/a" and "a/".
        if (!is_name(text.substr(0, slash))) return false;
        if (++segments > 8) return false;
        if (slash == std::string_view::npos) return true;
        text.remove_prefix(slash + 1);
    }
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
    const std::string_view digits = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    // Ten digits are at most 9999999999, which fits 64 bits, so from_chars below cannot overflow.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (text[0] == '-') value = -value;
    // Compared in 64 bits after the sign is applied, so "-2147483648" passes and "2147483648" does
    // not.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int64_t> parse_int64(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so the end check refuses "12x"; a number too large
    // for 64 bits sets error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool is_hex(std::string_view text, std::size_t length, HexCase hex_case) {
    if (text.size() != length) return false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'f';
        const bool upper = c >= 'A' && c <= 'F';
        if (digit) continue;
        if (lower && hex_case != HexCase::Upper) continue;
        if (upper && hex_case != HexCase::Lower) continue;
        return false;
    }
    return true;
}

bool is_http_url(std::string_view text) {
    if (text.size() > 2048) return false;
    std::string_view rest;
    if (text.starts_with("https://")) rest = text.substr(8);
    else if (text.starts_with("http://")) rest = text.substr(7);
    else return false;
    if (rest.empty() || rest[0] == '/') return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

bool is_clean_text(std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes) return false;
    // Unsigned, so UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return false;
    return true;
}

std::optional<std::string_view> query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        // The first match wins; a bare name, as in "a&b=2", gives an empty value rather than
        // nullopt.
        if (pair.substr(0, equals) == name)
            return equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}   // namespace emblem::server
