/*
 * Compares SHA-256 digests as lower-case hex text, first for known messages, then for
 * pseudo-random bytes fed to a stream in pieces. The one-call digest serves as the reference for
 * the stream, so the fixed messages have to vouch for it first. One stream object is finished
 * twice per length to show that nothing of the first message stays behind.
 */
#include "codec/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A failed digest becomes "none", which no hex text equals. The returned string copies the text
// before the temporary holding it is gone.
std::string Hex(std::span<const std::uint8_t> bytes) {
  const std::optional<gs::t_sha256> d = gs::Sha256(bytes);
  return d ? gs::Sha256text(*d).data() : "none";
}

}  // namespace
TEST(Sha256, publishedDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(Bytes(c.message)), c.digest) << c.message.size() << " bytes";
}

// Every length around the block and padding edges, fed in uneven pieces,
// gives the digest of the whole.
TEST(Sha256, anyLengthInPieces_givesTheDigestOfTheWhole) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(1200);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  // Steps of one up to 200 cross three 64-byte block ends; length 0 finishes without an Add.
  for (std::size_t n = 0; n <= bytes.size(); n += n < 200 ? 1 : 37) {
    const std::span<const std::uint8_t> m(bytes.data(), n);
    const std::string want = Hex(m);
    ASSERT_NE(want, "none");
    gs::Sha256stream s;
    std::size_t at = 0;
    // Piece sizes run 1, 4, 13, 40, 50, 9 and stay within 1 to 71, so the loop always advances.
    for (std::size_t piece = 1; at < n; piece = piece * 3 % 71 + 1) {
      const std::size_t k = std::min(piece, n - at);
      s.Add(m.subspan(at, k));
      at += k;
    }
    ASSERT_EQ(gs::Sha256text(s.Finish().value()).data(), want) << n << " in pieces";
    // Finish starts the stream again.
    s.Add(m);
    ASSERT_EQ(gs::Sha256text(s.Finish().value()).data(), want) << n << " again";
  }
}
