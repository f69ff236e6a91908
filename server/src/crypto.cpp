/*
 * Wraps OpenSSL's random generator, SHA-256 and fixed-time comparison, and adds the text encodings
 * for raw bytes. The functions keep no state of their own and work on byte strings, so embedded
 * zero bytes are kept.
 */
#include "crypto.h"

#include <cstdio>
#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "engine/text.h"

namespace emblem::server {

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    // RAND_bytes reports success only as 1, and takes an int, so count must fit in one.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        std::fputs("[error] the secure random generator failed\n", stderr);
        std::abort();
    }
    return bytes;
}

std::string to_hex(std::string_view bytes) { return engine::to_hex(bytes); }
std::string to_upper_hex(std::string_view bytes) { return engine::to_hex(bytes, engine::HexCase::Upper); }

std::string to_base64url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // At most 4 bits are left over from earlier bytes, so no more than 12 are pending here;
        // older bits shifted out of the top have already been written.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.push_back(alphabet[(buffer >> bits) & 63]);
        }
    }
    // Leftover bits are padded with zeros on the right. The single byte 0xFF first gives index 63,
    // then its last 2 bits become 110000, index 48, so the text is "_w".
    if (bits > 0) text.push_back(alphabet[(buffer << (6 - bits)) & 63]);
    return text;
}

std::string sha256_hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return to_hex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // Hashing first makes both sides the same length, so the length of the secret leaks too.
    unsigned char left[EVP_MAX_MD_SIZE], right[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(a.data(), a.size(), left, &length, EVP_sha256(), nullptr);
    EVP_Digest(b.data(), b.size(), right, &length, EVP_sha256(), nullptr);
    // CRYPTO_memcmp does not stop at the first differing byte, so its time does not show how much
    // of the digests matches.
    return CRYPTO_memcmp(left, right, length) == 0;
}

}   // namespace emblem::server
