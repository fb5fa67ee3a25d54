#include "codec/sha256.h"

#include "codec/cryptomodule.h"

namespace gs {

// The module's state; `failed` once a call into it failed (or it could not be
// loaded), until the next Restart.
struct Sha256stream::t_state {
  const t_cryptomodule* module = Cryptomodule();
  void* ctx = module != nullptr ? module->sha256new() : nullptr;
  bool failed = ctx == nullptr;
  ~t_state() {
    if (ctx != nullptr) module->sha256free(ctx);
  }
  t_state() = default;
  t_state(const t_state&) = delete;
  t_state& operator=(const t_state&) = delete;
};

// The module is loaded when the stream is first used, not when it is made
// (a job's record holds one from the start of the program).
Sha256stream::Sha256stream() = default;
Sha256stream::~Sha256stream() = default;
Sha256stream::Sha256stream(Sha256stream&&) noexcept = default;
Sha256stream& Sha256stream::operator=(Sha256stream&&) noexcept = default;

// A stream not used yet, or moved from, gets a fresh state.
void Sha256stream::Restart() {
  if (!state) state = std::make_unique<t_state>();
  state->failed = state->ctx == nullptr || state->module->sha256restart(state->ctx) != 0;
}

void Sha256stream::Add(std::span<const std::uint8_t> bytes) {
  if (!state) Restart();
  if (!state->failed && state->module->sha256add(state->ctx, bytes) != 0) state->failed = true;
}

std::optional<t_sha256> Sha256stream::Finish() {
  if (!state) Restart();
  t_sha256 d{};
  const bool ok = !state->failed && state->module->sha256finish(state->ctx, d) == 0;
  Restart();
  if (!ok) return std::nullopt;
  return d;
}

std::optional<t_sha256> Sha256(std::span<const std::uint8_t> bytes) {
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
