#pragma once
// The cryptography of the data stream: PBKDF2-HMAC-SHA1 (RFC 8018) key
// derivation and AES-192 in CBC mode without padding (FIPS 197, SP 800-38A),
// through OpenSSL libcrypto, in a module loaded on first use.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gs {

inline constexpr int AES_KEY_BYTES = 24;
inline constexpr int SALT_BYTES = 16;
inline constexpr int IV_BYTES = 16;
inline constexpr int PBKDF2_ITERATIONS = 524288;

/// Derives the 24-byte key from the password bytes (no terminator) and the
/// salt. Returns 0, or -1 when the library fails.
int Derivekey(std::string_view password, std::span<const std::uint8_t, SALT_BYTES> salt,
              std::span<std::uint8_t, AES_KEY_BYTES> key);
/// Encrypts `data` in place; its size must be a multiple of 16. The vector is
/// not changed. Returns 0, or -1 on a bad length or a library failure.
int Encryptcbc(std::span<std::uint8_t> data, std::span<const std::uint8_t, AES_KEY_BYTES> key,
               std::span<const std::uint8_t, IV_BYTES> iv);
/// Decrypts `data` in place; as Encryptcbc.
int Decryptcbc(std::span<std::uint8_t> data, std::span<const std::uint8_t, AES_KEY_BYTES> key,
               std::span<const std::uint8_t, IV_BYTES> iv);
/// PBKDF2 with HMAC-SHA-1 (RFC 8018) for any iteration count and output
/// length; Derivekey is this with 524288 iterations and 24 bytes. Returns 0,
/// or -1 when an argument is out of range or the library fails.
int Pbkdf2sha1(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
               std::span<std::uint8_t> out);
/// Fills `out` from a cryptographically secure source. Returns 0 or -1.
int Randombytes(std::span<std::uint8_t> out);
/// Empty when the functions above can be used; else why not (the module
/// that has them cannot be loaded), naming the module. Each of them then
/// returns -1.
std::string Cryptounavailable();

}  // namespace gs
