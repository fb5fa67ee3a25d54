// Reading a page label, and the file's last block, whose zero bytes a blur
// has flattened to grey: dot grids built from sealed blocks with those dots
// at mid-grey.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codec/block.h"
#include "decoder/labelread.h"
#include "decoder/procdata.h"
#include "decoder/recognizebits.h"

namespace gs::test {
namespace {

constexpr int DARK = 40, LIGHT = 215, GREY = 127;

t_data Label(bool encrypted) {
  t_superblock sb{};
  sb.datasize = 48213;
  sb.pagesize = 50400;
  sb.origsize = 48213;
  sb.mode = encrypted ? MODE_ENCRYPTED : 0;
  sb.page = 1;
  sb.modified = 0x01d9a3c4e5f60718ULL;
  sb.filecrc = 0x16e9;
  Setsuperblockname(sb, "damaged.bin");
  std::mt19937 rng(7);
  if (encrypted)
    for (int i = 32; i < NAME_BYTES; i++) sb.name[i] = static_cast<std::uint8_t>(rng());
  t_data b{};
  Packsuperblock(sb, b);
  Sealblock(b);
  return b;
}

t_data Datablock() {
  t_data b{};
  std::mt19937 rng(3);
  b.addr = 90 * 17;
  for (auto& v : b.data) v = static_cast<std::uint8_t>(rng());
  Sealblock(b);
  return b;
}

// The block printed upright (orientation 1), with the dots of the bytes
// `flat` says at grey, give or take a level.
template <typename Flat>
t_dotgrid Blurredgrid(const t_data& b, Flat flat) {
  const t_dotrows rows = Blocktodots(b);
  t_dotgrid g{};
  for (int i = 0; i < BLOCK_DOTS; i++)
    for (int j = 0; j < BLOCK_DOTS; j++)
      g[31 - i][j] = flat(i * 4 + j / 8) ? GREY + (i * 7 + j * 3) % 3 - 1 : (rows[i] >> j) & 1 ? DARK : LIGHT;
  return g;
}

t_procdata Upright() {
  t_procdata pd;
  pd.cmin = 0;
  pd.cmax = 255;
  pd.orientation = 1;
  return pd;
}

TEST(Recognizelabel, readsALabelWhoseCheckerboardIsFlat) {
  const t_data want = Label(false);
  const std::span<const std::uint8_t, BLOCK_BYTES> bytes = Blockbytes(want);
  // Bytes 0x00 and 0xFF print as a checkerboard.
  const t_dotgrid g = Blurredgrid(want, [&](int k) { return bytes[static_cast<std::size_t>(k)] == 0 || bytes[static_cast<std::size_t>(k)] == 0xFF; });
  t_procdata pd = Upright();
  t_data got{};
  ASSERT_EQ(Recognizebits(&got, g, pd), 17);
  ASSERT_EQ(Recognizeerasures(&got, g, pd), 17);
  const int keep = Threadlastgood();
  EXPECT_LE(Recognizelabel(&got, g, pd), 16);
  EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
  EXPECT_EQ(Threadlastgood(), keep);
}

TEST(Recognizelabel, takesNoOtherCell) {
  struct t_case {
    const char* what;
    t_data block;
    int from, to;  // bytes at grey
  };
  const t_case cases[] = {
      // A data block with a grey patch where a label's zero half lies.
      {"data block", Datablock(), 61, 94},
      // An encrypted file's label: the zero half holds its salt.
      {"encrypted label", Label(true), 41, 61},
      // Before the page's orientation is known.
      {"orientation unknown", Label(false), 41, 94},
  };
  for (const t_case& c : cases) {
    SCOPED_TRACE(c.what);
    t_procdata pd = Upright();
    if (std::strcmp(c.what, "orientation unknown") == 0) pd.orientation = -1;
    t_data got{};
    EXPECT_EQ(Recognizelabel(&got, Blurredgrid(c.block, [&](int k) { return k >= c.from && k < c.to; }), pd), 17);
  }
}

// The file's last block: 8 bytes of data, then zeros.
t_data Lastblock(std::uint32_t addr) {
  t_data b{};
  b.addr = addr;
  std::mt19937 rng(11);
  for (int i = 0; i < 8; i++) b.data[i] = static_cast<std::uint8_t>(rng());
  Sealblock(b);
  return b;
}

TEST(Recognizetail, readsTheFilesLastBlockOnceTheLabelIsKnown) {
  constexpr std::uint32_t LAST = 47880;
  struct t_case {
    const char* what;
    std::uint32_t datasize, page;
    bool reads;
  };
  const t_case cases[] = {
      {"last block on this page", LAST + 8, 1, true},
      {"the label puts it on another page", LAST + 8, 2, false},
      {"no label read", 0, 0, false},
  };
  const t_data want = Lastblock(LAST);
  const std::span<const std::uint8_t, BLOCK_BYTES> bytes = Blockbytes(want);
  const t_dotgrid g = Blurredgrid(want, [&](int k) { return bytes[static_cast<std::size_t>(k)] == 0; });
  for (const t_case& c : cases) {
    SCOPED_TRACE(c.what);
    t_procdata pd = Upright();
    t_data got{};
    ASSERT_EQ(Recognizeerasures(&got, g, pd), 17);
    if (c.datasize > 0) {
      pd.superblock.addr = SUPERBLOCK_ADDR;
      pd.superblock.datasize = c.datasize;
      pd.superblock.pagesize = 50400;
      pd.superblock.page = static_cast<std::uint16_t>(c.page);
    }
    const int n = Recognizetail(&got, g, pd);
    EXPECT_EQ(n <= 16, c.reads);
    if (c.reads) {
      EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    }
  }
}

}  // namespace
}  // namespace gs::test
