#pragma once
// Secrets: random tickets and codes from the operating system's secure source, their hashes,
// and a comparison that takes the same time whatever the input.
#include <cstddef>
#include <string>
#include <string_view>

namespace emblem::server {

/// `count` bytes from OpenSSL's secure generator (seeded by the kernel). Aborts when the
/// generator fails: a server that cannot make secrets must not make guessable ones.
std::string random_bytes(std::size_t count);
/// Lower-case hexadecimal of the bytes.
std::string to_hex(std::string_view bytes);
/// Upper-case hexadecimal of the bytes.
std::string to_upper_hex(std::string_view bytes);
/// URL-safe base64 (A-Z a-z 0-9 - _) without padding.
std::string to_base64url(std::string_view bytes);
/// Lower-case hexadecimal SHA-256 of the text.
std::string sha256_hex(std::string_view text);
/// Whether two secrets are equal, in a time that depends on neither of them.
bool constant_time_equal(std::string_view a, std::string_view b);

}   // namespace emblem::server
