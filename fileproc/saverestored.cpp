#include "fileproc/saverestored.h"

#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/password.h"
#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "base/wipe.h"
#include "base/zeroedbuffer.h"
#include "codec/block.h"
#include "codec/crc16.h"
#include "codec/crypto.h"
#include "fileproc/fileproc.h"
#include "fileproc/recovery.h"
#include "fileproc/restoredfile.h"
#include "fileproc/selectoutfile.h"

namespace gs {
namespace {

// Replaces the slot's stream by its plaintext; 0 or -1 after a report (or
// silently when the password question was cancelled).
int Decryptslot(t_fproc& fp) {
  if (fp.datasize % 16 != 0) {
    Reporterror("Encrypted data is not aligned");
    return -1;
  }
  if (Getpassword() != 0) return -1;
  Zeroedbuffer plain;
  try {
    plain = Zeroedbuffer(fp.datasize);
  } catch (const std::bad_alloc&) {
    Wipepassword();
    Reporterror("Low memory, can't decrypt data");
    return -1;
  }
  std::copy(fp.data.begin(), fp.data.begin() + fp.datasize, plain.begin());
  std::array<std::uint8_t, AES_KEY_BYTES> key{};
  const int derived = Derivekey(std::string_view(password, strnlen(password, PASSWORD_CHARS)),
                                std::span<const std::uint8_t, SALT_BYTES>(fp.name + 32, SALT_BYTES), key);
  Wipepassword();
  if (derived != 0) {
    Wipe(key);
    const std::string missing = Cryptounavailable();
    Reporterror(missing.empty() ? "Failed to set decryption key" : ("Unable to decrypt: " + missing).c_str());
    return -1;
  }
  const int decrypted =
      Decryptcbc(std::span<std::uint8_t>(plain.data(), plain.size()), key, std::span<const std::uint8_t, IV_BYTES>(fp.name + 32 + SALT_BYTES, IV_BYTES));
  Wipe(key);
  if (decrypted != 0) {
    Reporterror("Failed to decrypt data");
    return -1;
  }
  if (Crc16(std::span<const std::uint8_t>(plain.data(), plain.size())) != static_cast<std::uint16_t>(fp.filecrc)) {
    Reporterror("Invalid password, please try again");
    return -1;
  }
  fp.data = std::move(plain);
  fp.mode &= ~MODE_ENCRYPTED;
  return 0;
}

}  // namespace

int Restoredcontent(int slot, int force, std::vector<std::uint8_t>& unpacked, std::span<const std::uint8_t>& content) {
  if (slot < 0 || slot >= NFILE) return -1;
  t_fproc& fp = fproc[slot];
  if (fp.busy == 0 || fp.nblock == 0 || (fp.ndata != fp.nblock && force == 0)) return -1;
  Message("", 0);
  // Saved and closed, they would be lost to the file they belong to.
  if (Isrecoveryslot(slot)) {
    Reporterror(RECOVERYHELD_TEXT);
    return -1;
  }
  // Sizes come from paper: never read past the stream the slot holds.
  if (fp.datasize > fp.data.size() || ((fp.mode & MODE_COMPRESSED) == 0 && fp.origsize > fp.data.size())) {
    Reporterror("Invalid file size on page label");
    return -1;
  }
  if ((fp.mode & MODE_ENCRYPTED) != 0) {
    if (Decryptslot(fp) != 0) return -1;
  } else if (Crc16(std::span<const std::uint8_t>(fp.data.data(), fp.datasize)) !=
             static_cast<std::uint16_t>(fp.filecrc)) {
    // Every block passed its own check, yet the stream is not the one the
    // label describes: a forged or mixed-up page. Saving it would pass off
    // wrong data as the file.
    Reporterror("Invalid file CRC, restored data is wrong");
    return -1;
  }

  if ((fp.mode & MODE_COMPRESSED) != 0) {
    if (fp.origsize == 0) {
      // An unknown size gets four times the stream, within what any file can be.
      fp.origsize = static_cast<std::uint32_t>(std::min<std::uint64_t>(4ULL * fp.datasize, MAX_INPUT_BYTES));
    }
    try {
      unpacked.resize(fp.origsize);
    } catch (const std::bad_alloc&) {
      Reporterror("Low memory");
      return -1;
    }
    unsigned int length = fp.origsize;
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(unpacked.data()), &length,
                                              reinterpret_cast<char*>(fp.data.data()), fp.datasize, 0, 0);
    if (rc != BZ_OK) {
      Reporterror("Unable to unpack data");
      return -1;
    }
    content = std::span<const std::uint8_t>(unpacked.data(), length);
  } else {
    content = std::span<const std::uint8_t>(fp.data.data(), fp.origsize);
  }
  return Checkrecovereddigest(slot, content);
}

int Saverestoredfile(int slot, int force) {
  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> content;
  if (Restoredcontent(slot, force, unpacked, content) != 0) return -1;
  t_fproc& fp = fproc[slot];
  if (const auto& take = Shellhooks().saverestored) {
    std::string savedas;
    const int taken = take(Safefilename(std::string_view(reinterpret_cast<const char*>(fp.name), NAME_BYTES)).c_str(),
                           content, fp.modified, fp.attributes, savedas);
    if (taken < 0) return -1;
    if (taken == 0) {
      Copytext(outfile, sizeof outfile, savedas.c_str());
      Closefproc(slot);
      Message("File saved", 0);
      return 0;
    }
  }
  Existingfile existing = Existingfile::refuse;
  if (Selectoutfile(reinterpret_cast<const char*>(fp.name), &existing) != 0) return -1;
  std::string path(outfile);
  if (Writerestoredfile(path, content, fp.modified, fp.attributes, existing) != 0) return -1;
  // The name used may be a numbered one: callers report `outfile`.
  Copytext(outfile, sizeof outfile, path.c_str());
  Closefproc(slot);
  Message("File saved", 0);
  return 0;
}

}  // namespace gs
