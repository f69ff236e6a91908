#pragma once
// Random bytes from the operating system's secure source, for identifiers and secrets
// (device ids, session tickets, board codes).
#include <cstddef>
#include <string>

#include "engine/result.h"

namespace engine {

/// `count` random bytes, or an error when the system cannot give them.
Result<std::string> try_secure_random_bytes(std::size_t count);
/// `count` random bytes written as 2 * count lower-case hexadecimal characters.
Result<std::string> try_secure_random_hex(std::size_t count);

}   // namespace engine
