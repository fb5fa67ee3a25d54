// The cryptography through its module, loaded on first use.

#include "codec/crypto.h"

#include <string>

#include "base/loadmodule.h"
#include "codec/cryptomodule.h"

namespace gs {
namespace {

// Cryptomodule and Cryptounavailable both come through here, so the table and the reason for its
// absence belong to the same load result.
const t_loadedmodule<t_cryptomodule>& Loaded() {
  return Loadmoduleonce<t_cryptomodule>(CRYPTOMODULE_NAME, CRYPTOMODULE_ENTRY, CRYPTOMODULE_ENV);
}

}  // namespace

const t_cryptomodule* Cryptomodule() { return Loaded().module; }

std::string Cryptounavailable() {
  const t_loadedmodule<t_cryptomodule>& l = Loaded();
  // The empty string means success, so the reason is handed out only when there is no table.
  return l.module != nullptr ? std::string() : l.why;
}

int Pbkdf2sha1(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
               std::span<std::uint8_t> out) {
  const t_cryptomodule* m = Cryptomodule();
  // A module that did not load gives the same -1 as a failed derivation; Cryptounavailable tells
  // the two apart.
  return m != nullptr ? m->pbkdf2sha1(password, salt, iterations, out) : -1;
}

int Derivekey(std::string_view password, std::span<const std::uint8_t, SALT_BYTES> salt,
              std::span<std::uint8_t, AES_KEY_BYTES> key) {
  // The length of the key span is what asks for 24 bytes of output.
  return Pbkdf2sha1(password, salt, PBKDF2_ITERATIONS, key);
}

int Encryptcbc(std::span<std::uint8_t> data, std::span<const std::uint8_t, AES_KEY_BYTES> key,
               std::span<const std::uint8_t, IV_BYTES> iv) {
  const t_cryptomodule* m = Cryptomodule();
  // The flag picks the direction: true encrypts here, false decrypts in Decryptcbc.
  return m != nullptr ? m->runcbc(data, key, iv, true) : -1;
}

int Decryptcbc(std::span<std::uint8_t> data, std::span<const std::uint8_t, AES_KEY_BYTES> key,
               std::span<const std::uint8_t, IV_BYTES> iv) {
  const t_cryptomodule* m = Cryptomodule();
  return m != nullptr ? m->runcbc(data, key, iv, false) : -1;
}

int Randombytes(std::span<std::uint8_t> out) {
  const t_cryptomodule* m = Cryptomodule();
  return m != nullptr ? m->randombytes(out) : -1;
}

}  // namespace gs
