#pragma once
// SHA-256, in one call or fed piece by piece: OpenSSL's, through the
// cryptography's module (codec/cryptomodule.h), loaded on first use.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace gs {

inline constexpr int SHA256_BYTES = 32;
using t_sha256 = std::array<std::uint8_t, SHA256_BYTES>;

/// The digest of `bytes`; none when the module cannot be loaded
/// (Cryptounavailable says why) or fails.
std::optional<t_sha256> Sha256(std::span<const std::uint8_t> bytes);

/// A digest fed piece by piece; Restart forgets what was fed.
class Sha256stream {
 public:
  Sha256stream();
  ~Sha256stream();
  Sha256stream(const Sha256stream&) = delete;
  Sha256stream& operator=(const Sha256stream&) = delete;
  Sha256stream(Sha256stream&&) noexcept;
  Sha256stream& operator=(Sha256stream&&) noexcept;
  void Restart();
  void Add(std::span<const std::uint8_t> bytes);
  /// The digest of everything fed since the last Restart (which it does);
  /// none when the module cannot be loaded or failed.
  std::optional<t_sha256> Finish();

 private:
  struct t_state;
  std::unique_ptr<t_state> state;
};

/// Lower-case hexadecimal, 64 characters.
std::array<char, 2 * SHA256_BYTES + 1> Sha256text(const t_sha256& digest);

}  // namespace gs
