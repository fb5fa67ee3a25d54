/*
 * Packs a filled recovery header into its fixed-size byte form and unpacks it again, expecting the
 * same fields back or a refusal. Sample supplies numbers that agree with one another, and the
 * round trip shows it is accepted, so each refusal of a forged copy comes from the one field
 * changed. Forgeries are made before packing, while the damaged byte is flipped after it. File
 * names and chunk counts are checked apart, without a header.
 */
#include "codec/recoveryheader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace {

gs::t_recoveryheader Sample() {
  gs::t_recoveryheader h;
  h.k = 10;
  h.m = 1;
  h.stripes = 1;
  h.pagesize = 93600;
  // Nine full pages and 16 bytes: 842416 bytes at 93600 a page need 10 pages, which is k.
  h.datasize = 9 * 93600 + 16;
  h.origsize = 900000;
  h.modified = 0x01D9ABCDEF012345ULL;
  h.filecrc = 0xBEEF;
  h.chunkbytes = 96120 - gs::RECOVERY_HEADER_BYTES;
  h.attributes = 0x20;
  for (int i = 0; i < gs::SHA256_BYTES; i++) h.digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
  std::memcpy(h.name, "report.pdf", 10);
  return h;
}

}  // namespace

TEST(Recoveryheader, packedHeader_readsBack) {
  std::array<std::uint8_t, gs::RECOVERY_HEADER_BYTES> bytes{};
  const gs::t_recoveryheader h = Sample();
  gs::Packrecoveryheader(h, bytes);
  EXPECT_EQ(std::memcmp(bytes.data(), "GSRP", 4), 0);
  const auto back = gs::Unpackrecoveryheader(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->k, h.k);
  EXPECT_EQ(back->datasize, h.datasize);
  EXPECT_EQ(back->modified, h.modified);
  EXPECT_EQ(back->filecrc, h.filecrc);
  EXPECT_EQ(back->chunkbytes, h.chunkbytes);
  EXPECT_EQ(back->digest, h.digest);
  EXPECT_EQ(std::memcmp(back->name, h.name, gs::NAME_BYTES), 0);
}

// Numbers that do not agree with one another are refused even with a right
// CRC: they would size the rebuild.
TEST(Recoveryheader, forgedNumbers_refused) {
  // With pagesize 1000 the same data would need 843 pages, not 10.
  const std::function<void(gs::t_recoveryheader&)> forgeries[] = {
      [](auto& h) { h.k = 11; },          [](auto& h) { h.k = 5000; },     [](auto& h) { h.m = 0; },
      [](auto& h) { h.stripes = 2; },     [](auto& h) { h.pagesize = 0; }, [](auto& h) { h.pagesize = 1000; },
      [](auto& h) { h.chunkbytes = 100; }, [](auto& h) { h.chunkbytes = 0; }, [](auto& h) { h.version = 2; },
      [](auto& h) { h.datasize = 0x10000000; }, [](auto& h) { h.m = 3000; },
  };
  for (std::size_t i = 0; i < std::size(forgeries); i++) {
    gs::t_recoveryheader h = Sample();
    forgeries[i](h);
    std::array<std::uint8_t, gs::RECOVERY_HEADER_BYTES> bytes{};
    gs::Packrecoveryheader(h, bytes);
    EXPECT_FALSE(gs::Unpackrecoveryheader(bytes).has_value()) << "forgery " << i;
  }
  std::array<std::uint8_t, gs::RECOVERY_HEADER_BYTES> bytes{};
  gs::Packrecoveryheader(Sample(), bytes);
  bytes[20] ^= 1;  // a damaged byte fails the CRC
  EXPECT_FALSE(gs::Unpackrecoveryheader(bytes).has_value());
}

TEST(Recoveryheader, namesAndCounts) {
  EXPECT_EQ(gs::Companionname("report.pdf"), "report.pdf.recovery");
  // The name is cut to 22 characters so that the 9 of ".recovery" still fit in 31.
  EXPECT_EQ(gs::Companionname("a_name_of_exactly_31_characters"), "a_name_of_exactly_31_c.recovery");
  EXPECT_EQ(gs::Companionname("a_name_of_exactly_31_characters").size(), 31u);
  struct t_row {
    int k, setting, chunks;
  };
  // A setting counts chunks per ten pages, rounded up: 11 pages at 2 give 2.2, so 3. Setting -1
  // gives one per ten, but none for 2 pages.
  for (const t_row r : {t_row{10, -1, 1}, t_row{25, -1, 3}, t_row{3, -1, 1}, t_row{2, -1, 0}, t_row{2, 1, 1},
                        t_row{10, 2, 2}, t_row{11, 2, 3}, t_row{7, 0, 0}, t_row{7, 10, 7}})
    EXPECT_EQ(gs::Recoverychunks(r.k, r.setting), r.chunks) << r.k << " pages, setting " << r.setting;
}
