#include "codec/sha256.h"

#include <openssl/evp.h>

namespace gs {

struct Sha256stream::t_state {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~t_state() { EVP_MD_CTX_free(ctx); }
};

Sha256stream::Sha256stream() : state(std::make_unique<t_state>()) { Restart(); }
Sha256stream::~Sha256stream() = default;
Sha256stream::Sha256stream(Sha256stream&&) noexcept = default;
Sha256stream& Sha256stream::operator=(Sha256stream&&) noexcept = default;

// A stream moved from gets a fresh state when used again.
void Sha256stream::Restart() {
  if (!state) state = std::make_unique<t_state>();
  EVP_DigestInit_ex(state->ctx, EVP_sha256(), nullptr);
}

void Sha256stream::Add(std::span<const std::uint8_t> bytes) {
  if (!state) Restart();
  if (!bytes.empty()) EVP_DigestUpdate(state->ctx, bytes.data(), bytes.size());
}

t_sha256 Sha256stream::Finish() {
  if (!state) Restart();
  t_sha256 d{};
  unsigned int n = 0;
  EVP_DigestFinal_ex(state->ctx, d.data(), &n);
  Restart();
  return d;
}

t_sha256 Sha256(std::span<const std::uint8_t> bytes) {
  Sha256stream s;
  s.Add(bytes);
  return s.Finish();
}

std::array<char, 2 * SHA256_BYTES + 1> Sha256text(const t_sha256& digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::array<char, 2 * SHA256_BYTES + 1> t{};
  for (int i = 0; i < SHA256_BYTES; i++) {
    t[static_cast<std::size_t>(2 * i)] = HEX[digest[static_cast<std::size_t>(i)] >> 4];
    t[static_cast<std::size_t>(2 * i + 1)] = HEX[digest[static_cast<std::size_t>(i)] & 15];
  }
  return t;
}

}  // namespace gs
