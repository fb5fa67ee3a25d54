/*
 * Passes each span's bytes to OPENSSL_cleanse; the password's span takes its length from the array
 * type.
 */
#include "base/wipe.h"

#include <openssl/crypto.h>

#include "base/settings.h"

namespace gs {

void Wipe(std::span<std::uint8_t> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

void Wipe(std::span<char> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

void Wipepassword() { Wipe(std::span<char>(password)); }

}  // namespace gs
