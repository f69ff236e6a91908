#pragma once
// Bytes written out as text: hexadecimal digits, and one line that a terminal prints as it is.
#include <string>
#include <string_view>

namespace engine {

enum class HexCase { Lower, Upper };

/// Appends the byte's two hexadecimal digits to `out`.
void append_hex(std::string& out, unsigned char byte, HexCase letters = HexCase::Lower);
/// The bytes as hexadecimal digits, two per byte.
std::string to_hex(std::string_view bytes, HexCase letters = HexCase::Lower);

/// `text` as one printable line: a line break (with a CR before it) becomes the two characters
/// `\n`; every other control byte, every control character of the U+0080..U+009F range and
/// every byte that is not part of valid UTF-8 becomes `\xHH` (lower case). Valid UTF-8 and a
/// backslash stay as they are.
std::string printable_line(std::string_view text);

}   // namespace engine
