// The test vectors of docs/format.md, decoded by the codec: the description
// of the format stays in step with the code.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/block.h"
#include "codec/crc16.h"
#include "codec/crypto.h"
#include "codec/ecc.h"
#include "codec/erasure.h"
#include "codec/sha256.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two hex digits per byte, so "0aff" gives 0x0a, 0xff. An odd last digit is dropped, an
// empty string gives no bytes, and a pair that doesn't start as a number makes std::stoi throw.
Bytes Hex(const std::string& s) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// Every "vector NAME key=value ..." line of the document.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> Vectors() {
  // If the document cannot be opened the loop never runs and the list stays empty; the count of
  // kinds at the end of the test then fails.
  std::ifstream in(std::string(GS_SOURCE_DIR) + "/docs/format.md");
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> v;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, name;
    // Other lines of the document are passed over. Words are split at white space, so a value
    // cannot contain a blank.
    if (!(words >> word) || word != "vector" || !(words >> name)) continue;
    std::map<std::string, std::string> fields;
    while (words >> word) {
      // The first '=' splits the word, so a value may itself contain '='; a word without one is
      // ignored.
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    // A list of pairs rather than a map by name, so that one kind can have several vectors.
    v.push_back({name, fields});
  }
  return v;
}

// The map is not const because operator[] adds a missing key: an absent field reads as an empty
// string. A failed ASSERT leaves only this call, and the remaining vectors are still checked.
void Check(const std::string& name, std::map<std::string, std::string>& f) {
  if (name == "crc16") {
    const std::string& a = f["ascii"];
    EXPECT_EQ(gs::Crc16({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()}), std::stoi(f["crc"], nullptr, 16));
  } else if (name == "rs") {
    const Bytes data = Hex(f["data"]);
    ASSERT_EQ(data.size(), 96u);
    std::array<std::uint8_t, 32> parity{};
    gs::Encode8(data.data(), parity.data(), gs::ECC_PAD);
    EXPECT_EQ(Bytes(parity.begin(), parity.end()), Hex(f["parity"]));
  } else if (name == "block") {
    const Bytes sealed = Hex(f["sealed"]);
    ASSERT_EQ(sealed.size(), 128u);
    gs::t_data b{};
    // Only the first 94 bytes come from the vector, so the other 34 of the 128 compared below must
    // be produced by Sealblock.
    std::memcpy(&b, sealed.data(), 94);
    gs::Sealblock(b);
    EXPECT_EQ(Bytes(gs::Blockbytes(b).begin(), gs::Blockbytes(b).end()), sealed);
    EXPECT_EQ(gs::Checkblock(b), 0);
  } else if (name == "dotrows") {
    const Bytes start = Hex(f["block"]);
    gs::t_data b{};
    std::memcpy(&b, start.data(), start.size());
    const gs::t_dotrows rows = gs::Blocktodots(b);
    std::istringstream want(f["rows"]);
    std::string row;
    for (int i = 0; std::getline(want, row, ','); i++) EXPECT_EQ(rows[static_cast<std::size_t>(i)], std::stoul(row, nullptr, 16)) << i;
  } else if (name == "erasure") {
    const int k = std::stoi(f["k"]), m = std::stoi(f["m"]);
    std::vector<Bytes> d, p(static_cast<std::size_t>(m));
    std::vector<const std::uint8_t*> in;
    std::vector<std::uint8_t*> out;
    for (int i = 0; i < k; i++) d.push_back(Hex(f["d" + std::to_string(i)]));
    for (const Bytes& c : d) in.push_back(c.data());
    for (Bytes& c : p) {
      // Sized before its pointer is taken, since a later resize could move the buffer.
      c.resize(d[0].size());
      out.push_back(c.data());
    }
    ASSERT_EQ(gs::Erasureencode(in, out, d[0].size(), gs::Erasurestripes(k, m)), 0);
    for (int j = 0; j < m; j++) EXPECT_EQ(p[static_cast<std::size_t>(j)], Hex(f["p" + std::to_string(j)])) << j;
  } else if (name == "pbkdf2") {
    std::array<std::uint8_t, gs::AES_KEY_BYTES> key{};
    const Bytes salt = Hex(f["salt"]);
    ASSERT_EQ(gs::Derivekey(f["password"], std::span<const std::uint8_t, gs::SALT_BYTES>(salt.data(), gs::SALT_BYTES), key), 0);
    EXPECT_EQ(Bytes(key.begin(), key.end()), Hex(f["key"]));
  } else if (name == "aes") {
    // Encrypted in place: the same vector holds the cipher text afterwards.
    Bytes data = Hex(f["plain"]);
    const Bytes key = Hex(f["key"]), iv = Hex(f["iv"]);
    ASSERT_EQ(gs::Encryptcbc(data, std::span<const std::uint8_t, gs::AES_KEY_BYTES>(key.data(), gs::AES_KEY_BYTES),
                             std::span<const std::uint8_t, gs::IV_BYTES>(iv.data(), gs::IV_BYTES)),
              0);
    EXPECT_EQ(data, Hex(f["cipher"]));
  } else if (name == "sha256") {
    const gs::t_sha256 d = gs::Sha256(Hex(f["plain"])).value();
    EXPECT_EQ(Bytes(d.begin(), d.end()), Hex(f["digest"]));
  } else {
    // An unknown or misspelled name fails instead of passing unchecked.
    ADD_FAILURE() << "a vector of an unknown kind: " << name;
  }
}

}  // namespace

TEST(Formatdocument, testVectorsDecode) {
  auto vectors = Vectors();
  std::map<std::string, int> kinds;
  for (auto& [name, fields] : vectors) {
    SCOPED_TRACE(name);
    Check(name, fields);
    kinds[name]++;
  }
  // A kind never seen is added here with count 0 and fails, so vectors cannot vanish from the
  // document unnoticed. A new kind needs a branch in Check and an entry in this list.
  for (const char* kind : {"crc16", "rs", "block", "dotrows", "erasure", "pbkdf2", "aes", "sha256"})
    EXPECT_GT(kinds[kind], 0) << "the document lost its " << kind << " vector";
}
