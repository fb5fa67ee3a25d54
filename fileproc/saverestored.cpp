#include "fileproc/saverestored.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "base/fileio.h"
#include "base/filetime.h"
#include "base/password.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/uniquefd.h"
#include "base/wipe.h"
#include "codec/block.h"
#include "codec/crc16.h"
#include "codec/crypto.h"
#include "fileproc/fileproc.h"
#include "fileproc/selectoutfile.h"

namespace gs {
namespace {

constexpr std::uint8_t ATTR_READONLY = 0x01;
// Replaces the slot's stream by its plaintext; 0 or -1 after a report (or
// silently when the password question was cancelled).
int Decryptslot(t_fproc& fp) {
  if (fp.datasize % 16 != 0) {
    Reporterror("Encrypted data is not aligned");
    return -1;
  }
  if (Getpassword() != 0) return -1;
  std::vector<std::uint8_t> plain;
  try {
    plain.assign(fp.data.begin(), fp.data.begin() + fp.datasize);
  } catch (const std::bad_alloc&) {
    Wipepassword();
    Reporterror("Low memory, can't decrypt data");
    return -1;
  }
  std::array<std::uint8_t, AES_KEY_BYTES> key{};
  const int derived = Derivekey(std::string_view(password, strnlen(password, PASSWORD_CHARS)),
                                std::span<const std::uint8_t, SALT_BYTES>(fp.name + 32, SALT_BYTES), key);
  Wipepassword();
  if (derived != 0) {
    Wipe(key);
    Reporterror("Failed to set decryption key");
    return -1;
  }
  const int decrypted =
      Decryptcbc(plain, key, std::span<const std::uint8_t, IV_BYTES>(fp.name + 32 + SALT_BYTES, IV_BYTES));
  Wipe(key);
  if (decrypted != 0) {
    Reporterror("Failed to decrypt data");
    return -1;
  }
  if (Crc16(plain) != static_cast<std::uint16_t>(fp.filecrc)) {
    Reporterror("Invalid password, please try again");
    return -1;
  }
  fp.data = std::move(plain);
  fp.mode &= ~MODE_ENCRYPTED;
  return 0;
}

// Writes `content` to `path` with the stored time and read-only state.
// Returns 0, -1 when the file cannot be created, -2 on a short write.
int Writefile(const char* path, std::span<const std::uint8_t> content, std::uint64_t modified, int attributes) {
  // A symbolic link left under the restored name would carry the data out of
  // the chosen folder: never follow one.
  Uniquefd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!fd.Valid()) return -1;
  const bool complete = Writefull(fd.Get(), content);
  // Linux keeps no settable creation time: access and modification get it.
  const timespec ts = Filetimetounix(modified);
  const timespec times[2] = {ts, ts};
  (void)::futimens(fd.Get(), times);
  if ((attributes & ATTR_READONLY) != 0) {
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0) (void)::fchmod(fd.Get(), st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
  }
  return complete ? 0 : -2;
}

}  // namespace

int Saverestoredfile(int slot, int force) {
  if (slot < 0 || slot >= NFILE) return -1;
  t_fproc& fp = fproc[slot];
  if (fp.busy == 0 || fp.nblock == 0 || (fp.ndata != fp.nblock && force == 0)) return -1;
  Message("", 0);
  // Sizes come from paper: never read past the stream the slot holds.
  if (fp.datasize > fp.data.size() || ((fp.mode & MODE_COMPRESSED) == 0 && fp.origsize > fp.data.size())) {
    Reporterror("Invalid file size on page label");
    return -1;
  }
  if ((fp.mode & MODE_ENCRYPTED) != 0 && Decryptslot(fp) != 0) return -1;

  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> content;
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

  if (Selectoutfile(reinterpret_cast<const char*>(fp.name)) != 0) return -1;
  const int result = Writefile(outfile, content, fp.modified, fp.attributes);
  if (result == -1) {
    Reporterror("Unable to create file");
    return -1;
  }
  if (result != 0) {
    Reporterror("I/O error");
    return -1;
  }
  Closefproc(slot);
  Message("File saved", 0);
  return 0;
}

}  // namespace gs
