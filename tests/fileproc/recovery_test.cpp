// Recovery across pages in the file slots: a data stream and its recovery
// companion as the encoding job makes them, filed page by page with pages
// left out.

#include "fileproc/recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "clirun.h"
#include "codec/crc16.h"
#include "codec/recoveryheader.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"
#include "encoder/recoverypages.h"
#include "fileproc/fileproc.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

struct t_stream {
  std::vector<std::uint8_t> bytes;
  t_superblock sb{};
  int pages = 0;
};

struct t_encoded {
  t_stream data, companion;
};

// The data file of `bytes` random bytes and its companion with `setting`
// recovery pages per 10, taken from the job before any page is drawn.
t_encoded Encode(const Tempdir& dir, std::size_t bytes, int setting) {
  t_encoded e;
  Defaultsettings();
  compression = 0;
  recoverypages = setting;
  resx = resy = 0;
  pagesetup = t_pagesetup{};
  Initializeprintsettings();
  resx = resy = 300;  // the page sizes below are for 300-ppi pages
  const std::string input = (dir.Path() / "ten.bin").string();
  Writefile(dir.Path() / "ten.bin", Randombytes(bytes, 11));
  t_printdata& pd = printdata;
  Printfile(input.c_str(), (dir.Path() / "ten.bmp").c_str());
  while (pd.step != 0 && pd.step < 7) Nextdataprintingstep(pd);
  EXPECT_EQ(pd.step, 7);
  const auto take = [&pd](t_stream& s) {
    s.bytes.assign(pd.buf.begin(), pd.buf.begin() + pd.alignedsize);
    s.sb = Unpacksuperblock(pd.superblock);
    s.sb.ngroup = pd.redundancy;
    s.pages = static_cast<int>((std::uint64_t{pd.alignedsize} + pd.pagesize - 1) / pd.pagesize);
  };
  take(e.data);
  EXPECT_EQ(Startrecoverypages(pd), 1);
  take(e.companion);
  Stopprinting(pd);
  return e;
}

// Files page `page` (1-based) of `s` with its data blocks.
void Filepage(const t_stream& s, int page) {
  t_superblock sb = s.sb;
  sb.page = static_cast<std::uint16_t>(page);
  const int slot = Startnextpage(sb);
  ASSERT_GE(slot, 0);
  const std::size_t first = static_cast<std::size_t>(page - 1) * sb.pagesize;
  const std::size_t end = std::min<std::size_t>(first + sb.pagesize, s.bytes.size());
  for (std::size_t at = first; at < end; at += DATA_BYTES) Addblock(Datablock(s.bytes, at / DATA_BYTES), slot);
  Finishpage(slot, 1, 0, 0);
}

// The slot holding the data file, complete, with its stream.
bool Restored(const t_stream& s) {
  for (const t_fproc& fp : fproc)
    if (fp.busy != 0 && std::memcmp(fp.name, s.sb.name, NAME_BYTES) == 0)
      return fp.ndata == fp.nblock && std::memcmp(fp.data.data(), s.bytes.data(), s.bytes.size()) == 0;
  return false;
}

class Recoverytest : public ::testing::Test {
 protected:
  void SetUp() override { autosave = 0; }
  void TearDown() override {
    Closeallfproc();
    Defaultsettings();
  }
  // Files the pages but those in `lost` (data pages 1..k, then the recovery
  // pages k + 1 ...).
  void Fileall(const t_encoded& e, const std::vector<int>& lost, bool companionfirst) {
    const auto kept = [&lost](int p) { return std::find(lost.begin(), lost.end(), p) == lost.end(); };
    const auto companion = [&] {
      for (int p = 1; p <= e.companion.pages; p++)
        if (kept(e.data.pages + p)) Filepage(e.companion, p);
    };
    if (companionfirst) companion();
    for (int p = 1; p <= e.data.pages; p++)
      if (kept(p)) Filepage(e.data, p);
    if (!companionfirst) companion();
  }
  Tempdir dir;
};

// Every single lost page of 10 with the default, every pair of the 12 pages
// with 2 per 10: each recovery page carries one parity chunk.
TEST_F(Recoverytest, anyLostPagesUpToTheSetting_rebuilt) {
  const t_encoded one = Encode(dir, 9 * 93600 + 5000, -1);
  ASSERT_EQ(one.data.pages, 10);
  ASSERT_EQ(one.companion.pages, 1);
  for (int lost = 1; lost <= 10; lost++) {
    Fileall(one, {lost}, lost % 2 == 0);
    EXPECT_TRUE(Restored(one.data)) << "page " << lost;
    EXPECT_EQ(Recoveryinfo(0).rebuiltblocks + Recoveryinfo(1).rebuiltblocks > 0, true) << "page " << lost;
    Closeallfproc();
  }
  const t_encoded two = Encode(dir, 9 * 93600 + 5000, 2);
  ASSERT_EQ(two.companion.pages, 2);
  for (int a = 1; a <= 12; a++)
    for (int b = a + 1; b <= 12; b++) {
      Fileall(two, {a, b}, (a + b) % 2 == 0);
      EXPECT_TRUE(Restored(two.data)) << "pages " << a << ", " << b;
      Closeallfproc();
    }
}

// Parity whose header is right but whose bytes are not: the rebuilt stream
// fails its check, nothing of it is kept and the recovery pages are let go.
TEST_F(Recoverytest, wrongParity_rebuildsNothing) {
  t_encoded e = Encode(dir, 9 * 93600 + 5000, -1);
  e.companion.bytes[RECOVERY_HEADER_BYTES + 1000] ^= 0x40;
  e.companion.sb.filecrc = Crc16(e.companion.bytes);
  Fileall(e, {3}, false);
  EXPECT_FALSE(Restored(e.data));
  EXPECT_EQ(Laststatus(), "Recovery pages of ten.bin do not match the file: not used");
  int busy = 0, missing = 0;
  for (const t_fproc& fp : fproc) {
    busy += fp.busy;
    if (fp.busy != 0) missing = fp.nblock - fp.ndata;
  }
  EXPECT_EQ(busy, 1);  // the data file alone, still waiting for page 3
  EXPECT_EQ(missing, 93600 / DATA_BYTES);
}

}  // namespace
}  // namespace gs::test
