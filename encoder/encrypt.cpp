/*
 * Checksums the aligned stream and, when the job asks for it, encrypts it in place under a key
 * derived from the password. Random salt and vector go straight into the superblock, where
 * Fillsuperblock later keeps them. Success moves the job to step 6, while failures end in
 * Stopprinting. Once Confirmpassword has been called, each way out wipes the password.
 */
#include <array>
#include <cstring>
#include <string>

#include "base/password.h"
#include "base/status.h"
#include "base/wipe.h"
#include "codec/crc16.h"
#include "codec/crypto.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

// Superblock block offset of the name field; salt and vector follow the file name.
constexpr std::size_t NAME_OFFSET = 30;
constexpr std::size_t SALT_OFFSET = NAME_OFFSET + 32;
constexpr std::size_t IV_OFFSET = SALT_OFFSET + SALT_BYTES;

void Failquietly(t_printdata& pd, const char* text) {
  Message(text, 0);
  Stopprinting(pd);
}

}  // namespace

void Encryptdata(t_printdata& pd) {
  const std::span<std::uint8_t> stream(pd.buf.data(), pd.alignedsize);
  // Taken before encryption, so the checksum that reaches the superblock is that of the plain
  // stream.
  pd.bufcrc = Crc16(stream);
  if (pd.encryption == 0) {
    pd.step = 6;
    return;
  }
  Message("Encrypting data...", 0);
  if (Confirmpassword() != 0) {
    Wipepassword();
    Failquietly(pd, "");
    return;
  }
  const std::size_t pwlen = strnlen(password, PASSWORD_CHARS);
  // An empty password turns encryption off for the job, so the superblock is later packed without
  // MODE_ENCRYPTED.
  if (pwlen == 0) {
    Wipepassword();
    pd.encryption = 0;
    pd.step = 6;
    return;
  }
  const auto block = Blockbytes(pd.superblock);
  const auto saltiv = block.subspan(SALT_OFFSET, SALT_BYTES + IV_BYTES);
  if (Randombytes(saltiv) != 0) {
    Wipepassword();
    const std::string missing = Cryptounavailable();
    Failquietly(pd, missing.empty() ? "Failed to generate salt/iv" : ("Unable to encrypt: " + missing).c_str());
    return;
  }
  std::array<std::uint8_t, AES_KEY_BYTES> key{};
  const int derived = Derivekey(std::string_view(password, pwlen),
                                std::span<const std::uint8_t, SALT_BYTES>(block.subspan(SALT_OFFSET, SALT_BYTES)), key);
  Wipepassword();
  if (derived != 0) {
    Wipe(key);
    Failquietly(pd, "Failed to set encryption key");
    return;
  }
  // Only whole 16-byte blocks are accepted: 4096 bytes pass, 4100 are refused with the stream
  // still unencrypted.
  if (stream.size() % 16 != 0) {
    Wipe(key);
    Failquietly(pd, "Failed to encrypt data");
    return;
  }
  // Encryptcbc works on its own copy of the vector: the stored one stays the initial one.
  const int encrypted =
      Encryptcbc(stream, key, std::span<const std::uint8_t, IV_BYTES>(block.subspan(IV_OFFSET, IV_BYTES)));
  Wipe(key);
  if (encrypted != 0) {
    Failquietly(pd, "Failed to set encryption key");
    return;
  }
  pd.step = 6;
}

}  // namespace gs
