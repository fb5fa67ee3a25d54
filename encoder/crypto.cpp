// Placeholder: replaced by the subsystem's implementation.
#include "encoder/crypto.h"

namespace gs {

// Each function with a status result returns -1 and leaves its buffers untouched, so a caller that
// checks the result takes its failure path; Wipe returns without changing the bytes.
int Derivekey(std::string_view, std::span<const std::uint8_t, SALT_BYTES>, std::span<std::uint8_t, AES_KEY_BYTES>) { return -1; }
int Encryptcbc(std::span<std::uint8_t>, std::span<const std::uint8_t, AES_KEY_BYTES>, std::span<const std::uint8_t, IV_BYTES>) { return -1; }
int Decryptcbc(std::span<std::uint8_t>, std::span<const std::uint8_t, AES_KEY_BYTES>, std::span<const std::uint8_t, IV_BYTES>) { return -1; }
int Randombytes(std::span<std::uint8_t>) { return -1; }
void Wipe(std::span<std::uint8_t>) {}

}  // namespace gs
