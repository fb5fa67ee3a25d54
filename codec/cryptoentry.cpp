// The cryptography through OpenSSL libcrypto: the module's side.

#include "codec/cryptomodule.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace gs {
namespace {

// Lets the smart pointer free the context on every early return of Opensslcbc.
struct Cipherctxfree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipherctx = std::unique_ptr<EVP_CIPHER_CTX, Cipherctxfree>;

// One CBC pass over `data` in place. The context holds the key schedule and is
// wiped by EVP_CIPHER_CTX_free.
int Opensslcbc(std::span<std::uint8_t> data, std::span<const std::uint8_t, AES_KEY_BYTES> key,
           std::span<const std::uint8_t, IV_BYTES> iv, bool encrypt) {
  // Without padding a partial last block could not be completed, so it is refused before any byte
  // changes.
  if (data.size() % 16 != 0) return -1;
  Cipherctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return -1;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_192_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    return -1;
  }
  // The stream is already a multiple of the block size: no padding scheme.
  if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) return -1;
  // A chunk is 2^24 bytes, a multiple of 16, so each ends on a block boundary and the context
  // carries the chaining value into the next. 40 MiB runs as 16, 16 and 8 MiB.
  constexpr std::size_t CHUNK = 1 << 24;  // EVP lengths are int
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t n = std::min(CHUNK, data.size() - done);
    int outlen = 0;
    std::uint8_t* p = data.data() + done;
    if (EVP_CipherUpdate(ctx.get(), p, &outlen, p, static_cast<int>(n)) != 1) return -1;
    // Whole blocks without padding must come out at the length they went in; otherwise the
    // in-place position would no longer match the data.
    if (static_cast<std::size_t>(outlen) != n) return -1;
    done += n;
  }
  int tail = 0;
  std::uint8_t last[16];
  // With padding off there is nothing left to write, so a nonzero tail counts as failure.
  if (EVP_CipherFinal_ex(ctx.get(), last, &tail) != 1 || tail != 0) return -1;
  return 0;
}

int Opensslpbkdf2(std::string_view password, std::span<const std::uint8_t> salt, int iterations,
               std::span<std::uint8_t> out) {
  // OpenSSL takes these lengths as int, so larger sizes are refused before the casts below could
  // change them.
  if (iterations < 1 || password.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      salt.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      out.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return -1;
  }
  // OpenSSL wants a non-null pointer even for an empty password.
  const char* pw = password.empty() ? "" : password.data();
  if (PKCS5_PBKDF2_HMAC(pw, static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()), iterations,
                        EVP_sha1(), static_cast<int>(out.size()), out.data()) != 1) {
    return -1;
  }
  return 0;
}

int Opensslrandom(std::span<std::uint8_t> out) {
  if (out.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return -1;
  // RAND_bytes reports success only as 1; its failures may be 0 or negative, so a test for nonzero
  // would not do.
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1 ? 0 : -1;
}

// The state crosses the table as void*, which keeps OpenSSL types inside the module. The order is
// new, restart, any number of adds, finish, and at the end free.
void* Opensslsha256new() { return EVP_MD_CTX_new(); }

void Opensslsha256free(void* state) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state)); }

// Initialising an existing context resets it, so one state can serve several digests in turn.
int Opensslsha256restart(void* state) {
  return EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(state), EVP_sha256(), nullptr) == 1 ? 0 : -1;
}

int Opensslsha256add(void* state, std::span<const std::uint8_t> bytes) {
  // An empty piece does not alter the digest, and its data pointer may be null.
  if (bytes.empty()) return 0;
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state), bytes.data(), bytes.size()) == 1 ? 0 : -1;
}

int Opensslsha256finish(void* state, std::span<std::uint8_t, SHA256_BYTES> digest) {
  unsigned int n = 0;
  // Finishing ends the digest, so the state needs a restart before it takes more bytes.
  return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state), digest.data(), &n) == 1 && n == SHA256_BYTES ? 0 : -1;
}

}  // namespace
}  // namespace gs

// Of the one type the loader calls every entry through.
extern "C" __attribute__((visibility("default"))) const void* gs_cryptomodule() {
  // The initialisers are matched by position, so their order must follow the fields of
  // t_cryptomodule. Static storage keeps the returned address valid after the call.
  static const gs::t_cryptomodule entries = {gs::Opensslpbkdf2,         gs::Opensslcbc,          gs::Opensslrandom,
                                                  gs::Opensslsha256new,      gs::Opensslsha256free,   gs::Opensslsha256restart,
                                                  gs::Opensslsha256add,      gs::Opensslsha256finish};
  return &entries;
}
