/*
 * Turns raw bytes into text fit to show, either as hexadecimal digits or as one line with the
 * unprintable parts escaped. printable_line walks its input and asks Utf8Length about the
 * character at each position, then copies that character whole or passes its bytes to
 * AppendEscaped. The escapes and to_hex share append_hex for their digits.
 */
#include "engine/text.h"

namespace engine {

void append_hex(std::string& out, unsigned char byte, HexCase letters) {
    const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

std::string to_hex(std::string_view bytes, HexCase letters) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) append_hex(text, static_cast<unsigned char>(c), letters);
    return text;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (RFC 3629: no overlong form,
// no surrogate, nothing past U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto follows = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    // Reads the first byte unchecked, so `text` must not be empty; printable_line calls this only
    // with at least one byte left.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F would
        // encode a surrogate, so ED A0 80 gives 0.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same for four bytes: F0 80 would be overlong, and F4 90 lies past U+10FFFF.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        out += "\\x";
        append_hex(out, static_cast<unsigned char>(c));
    }
}

}   // namespace

std::string printable_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        // A CR without an LF after it is no line break here and ends up as \x0d.
        if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            line += "\\n";
            at += c == '\r' ? 2 : 1;
            continue;
        }
        const std::size_t length = Utf8Length(text.substr(at));
        // U+0080..U+009F are the pairs C2 80 to C2 9F, so U+0085 becomes \xc2\x85.
        const bool control =
            c < 0x20 || c == 0x7F || (c == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F);
        if (length == 0 || control) {
            // An invalid byte is escaped alone and the walk resumes right after it, so in C3 41
            // the "A" survives.
            AppendEscaped(line, text.substr(at, length == 0 ? 1 : length));
            at += length == 0 ? 1 : length;
            continue;
        }
        line += text.substr(at, length);
        at += length;
    }
    return line;
}

}   // namespace engine
