#include "codec/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "codec/sha256blocks.h"

namespace {

std::span<const std::uint8_t> Bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

std::string Hex(std::span<const std::uint8_t> bytes) { return gs::Sha256text(gs::Sha256(bytes)).data(); }

// OpenSSL's digest, the reference.
std::string Reference(std::span<const std::uint8_t> bytes) {
  std::uint8_t d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  gs::t_sha256 digest{};
  std::copy(d, d + 32, digest.begin());
  return gs::Sha256text(digest).data();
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

// Every length around the block and padding edges, fed whole and in uneven
// pieces, gives OpenSSL's digest.
TEST(Sha256, anyLengthAndPieces_matchOpenssl) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(1200);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t n = 0; n <= bytes.size(); n += n < 200 ? 1 : 37) {
    const std::span<const std::uint8_t> m(bytes.data(), n);
    const std::string want = Reference(m);
    ASSERT_EQ(Hex(m), want) << n;
    gs::Sha256stream s;
    std::size_t at = 0;
    for (std::size_t piece = 1; at < n; piece = piece * 3 % 71 + 1) {
      const std::size_t k = std::min(piece, n - at);
      s.Add(m.subspan(at, k));
      at += k;
    }
    ASSERT_EQ(gs::Sha256text(s.Finish()).data(), want) << n << " in pieces";
    // Finish starts the stream again.
    s.Add(m);
    ASSERT_EQ(gs::Sha256text(s.Finish()).data(), want) << n << " again";
  }
}

// The processor's instructions, where it has them, and the plain code give
// the same state on the same blocks.
TEST(Sha256, instructionsAndPlainCode_agree) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> blocks(64 * 50);
  for (auto& b : blocks) b = static_cast<std::uint8_t>(random());
  std::array<std::uint32_t, 8> a = {1, 2, 3, 4, 5, 6, 7, 8}, b = a;
  gs::Sha256blocks(a, blocks.data(), 50);
  gs::Sha256blocksportable(b, blocks.data(), 50);
  EXPECT_EQ(a, b) << (gs::Sha256hasinstructions() ? "with" : "without") << " the instructions";
}
