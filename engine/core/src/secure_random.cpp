/*
 * Draws random bytes from the kernel, raw or as hexadecimal text of twice the length. When a call
 * fails, the bytes gathered so far are dropped and an Error is returned.
 */
#include "engine/secure_random.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/text.h"

namespace engine {

Result<std::string> try_secure_random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // getentropy gives at most 256 bytes a call, never short, from the kernel's pool.
    for (std::size_t at = 0; at < count; at += 256) {
        // A count of 600 is drawn as 256, 256 and 88.
        const std::size_t chunk = count - at < 256 ? count - at : 256;
        if (getentropy(bytes.data() + at, chunk) != 0) {
            return Error{std::string("no secure random source: ") + std::strerror(errno)};
        }
    }
    return bytes;
}

Result<std::string> try_secure_random_hex(std::size_t count) {
    auto bytes = try_secure_random_bytes(count);
    if (!bytes) return Error{bytes.error()};
    return to_hex(bytes.value());
}

}   // namespace engine
