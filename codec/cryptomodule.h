#pragma once
// The cryptography's library (OpenSSL libcrypto) is loaded with a module of
// its own when a job first encrypts or decrypts (base/loadmodule.h).

#include <cstdint>
#include <span>
#include <string_view>

#include "codec/crypto.h"
#include "codec/sha256.h"

namespace gs {

/// The module's entry points, one table (of this build: the module and the
/// program are built together).
struct t_cryptomodule {
  int (*pbkdf2sha1)(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
                    std::span<std::uint8_t> out);
  int (*runcbc)(std::span<std::uint8_t> data, std::span<const std::uint8_t, AES_KEY_BYTES> key,
                std::span<const std::uint8_t, IV_BYTES> iv, bool encrypt);
  int (*randombytes)(std::span<std::uint8_t> out);
  // SHA-256 fed piece by piece; the state is the module's own.
  void* (*sha256new)();
  void (*sha256free)(void* state);
  int (*sha256restart)(void* state);
  int (*sha256add)(void* state, std::span<const std::uint8_t> bytes);
  int (*sha256finish)(void* state, std::span<std::uint8_t, SHA256_BYTES> digest);
};

/// The module, loaded on first use (any thread); null when it cannot be
/// loaded (Cryptounavailable says why).
const t_cryptomodule* Cryptomodule();

/// The file name of the module.
inline constexpr const char* CRYPTOMODULE_NAME = "libglyphsafe-crypto.so";
/// Its entry: `const void* gs_cryptomodule(void)`, the address of its `t_cryptomodule`.
inline constexpr const char* CRYPTOMODULE_ENTRY = "gs_cryptomodule";
/// The environment variable that names the module's file instead.
inline constexpr const char* CRYPTOMODULE_ENV = "GLYPHSAFE_CRYPTOMODULE";

}  // namespace gs
