// Recovery pages through the real CLI: a file of 10 pages and its recovery
// pages, pages removed or stained with ImageMagick, decoded in any order.

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "clirun.h"
#include "codec/block.h"
#include "codec/recoveryheader.h"
#include "encoder/geometry.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

// 900000 random bytes stored as they are: 10 pages of 93600 bytes at the
// default settings, the last one partly filled.
constexpr std::size_t FILE_BYTES = 900000;

struct t_encoded {
  std::vector<std::uint8_t> content;
  std::vector<std::string> pages;  // data pages, then recovery pages
};

t_encoded Encode(const Tempdir& dir, const std::string& sub, const std::string& options, unsigned seed = 5,
                 std::size_t bytes = FILE_BYTES) {
  t_encoded e;
  fs::create_directories(dir.Path() / sub);
  const fs::path in = dir.Path() / sub / "in.bin";
  e.content = Randombytes(bytes, seed);
  Writefile(in, e.content);
  // One modification time for every encoding, so that their pages may be compared.
  const utimbuf times{1700000000, 1700000000};
  ::utime(in.c_str(), &times);
  const t_clirun r = Runcli("encode " + Quote(in) + " -o " + Quote(dir.Path() / sub / "p.bmp") + " --compression 0 --ppi 300 " + options);
  EXPECT_EQ(r.code, 0);
  e.pages = Lines(r.out);
  return e;
}

t_clirun Decode(const Tempdir& dir, const std::vector<std::string>& pages, const std::string& options = "") {
  fs::remove_all(dir.Path() / "out");
  fs::create_directory(dir.Path() / "out");
  std::string args = "decode";
  for (const auto& p : pages) args += " " + Quote(p);
  return Runcli(args + " -o " + Quote(dir.Path() / "out") + " " + options);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// White paint over the dots of data blocks 0 and 1 of group 10 of a full
// page at the default settings (300 pixels per inch, dot pitch 2, border 25,
// 28 cells across, 208 groups of 5): that group cannot rebuild them itself.
std::string Staingroup(const fs::path& page) {
  const fs::path out = fs::path(page).replace_extension(".png");
  std::string draw;
  for (int j = 0; j < 2; j++) {
    const int cell = Defaultcell(5 + 1 + 10 * 5 + j, 28, 208, 5);
    const int x = 25 + 2 * (CELL_DOTS * (cell % 28) + 2), y = 25 + 2 * (CELL_DOTS * (cell / 28) + 2);
    draw += " -draw 'rectangle " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 63) + "," +
            std::to_string(y + 63) + "'";
  }
  const std::string cmd = "convert " + Quote(page) + " -fill white" + draw + " " + Quote(out);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return out.string();
}

std::vector<std::string> Without(std::vector<std::string> pages, std::vector<int> lost) {
  std::sort(lost.rbegin(), lost.rend());
  for (int p : lost) pages.erase(pages.begin() + (p - 1));
  return pages;
}

}  // namespace

// The paper's cost: exactly ceil(k x N / 10) pages more, none by default for
// a short file; the data pages are the same bitmaps with recovery pages or
// without.
TEST(Recoverypages, pagesAdded_andDataPagesUnchanged) {
  Tempdir dir;
  const t_encoded plain = Encode(dir, "none", "--recovery-pages 0");
  const t_encoded one = Encode(dir, "one", "");
  const t_encoded two = Encode(dir, "two", "--recovery-pages 2");
  const t_encoded shortfile = Encode(dir, "short", "", 5, 100000);
  ASSERT_EQ(plain.pages.size(), 10u);
  EXPECT_EQ(one.pages.size(), 11u);
  EXPECT_EQ(two.pages.size(), 12u);
  EXPECT_EQ(shortfile.pages.size(), 2u);
  for (std::size_t i = 0; i < plain.pages.size(); i++) {
    EXPECT_EQ(fs::path(one.pages[i]).filename(), fs::path(plain.pages[i]).filename());
    EXPECT_TRUE(Readfile(one.pages[i]) == Readfile(plain.pages[i])) << "page " << i + 1;
    EXPECT_TRUE(Readfile(two.pages[i]) == Readfile(plain.pages[i])) << "page " << i + 1;
  }
}

// Whole pages lost, in any order, and a stain that took two blocks of one
// group besides a lost page: rebuilt byte for byte, and said so.
TEST(Recoverypages, lostPages_rebuilt) {
  Tempdir dir;
  const t_encoded one = Encode(dir, "one", "");
  const t_encoded two = Encode(dir, "two", "--recovery-pages 2");
  ASSERT_EQ(one.pages.size(), 11u);
  ASSERT_EQ(two.pages.size(), 12u);
  // The stain and the lost page share the stained blocks' byte positions:
  // those take two recovery chunks, one for each.
  std::vector<std::string> stained = Without(two.pages, {4});
  stained[1] = Staingroup(two.pages[1]);
  std::vector<std::string> companionfirst = Without(one.pages, {6});
  std::rotate(companionfirst.begin(), companionfirst.end() - 1, companionfirst.end());
  struct t_case {
    const char* what;
    std::vector<std::string> pages;
    const char* said;
  } cases[] = {
      {"first page lost", Without(one.pages, {1}), "page 1 missing: rebuilt from the recovery pages"},
      {"last page lost", Without(one.pages, {10}), "page 10 missing: rebuilt from the recovery pages"},
      {"recovery page first", companionfirst, "page 6 missing: rebuilt from the recovery pages"},
      {"two lost of two", Without(two.pages, {3, 8}), "page 3 missing, page 8 missing: rebuilt from the recovery pages"},
      {"lost page and stain", stained, "page 2 damaged (2 blocks), page 4 missing: rebuilt from the recovery pages"},
  };
  for (const t_case& c : cases) {
    const t_clirun r = Decode(dir, c.pages);
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    EXPECT_TRUE(Contains(r.out, c.said)) << c.what << "\n" << r.out;
    EXPECT_TRUE(Readfile(dir.Path() / "out" / "in.bin") == one.content) << c.what;  // one content, two encodings
    EXPECT_FALSE(fs::exists(dir.Path() / "out" / "in.bin.recovery")) << c.what;
  }
}

// With every data page there, the file is saved at once: a lost recovery
// page costs nothing, and recovery pages are never saved as a file.
TEST(Recoverypages, completeFile_needsNoRecoveryPages) {
  Tempdir dir;
  const t_encoded two = Encode(dir, "two", "--recovery-pages 2");
  for (const auto& pages : {Without(two.pages, {11}), two.pages}) {
    const t_clirun r = Decode(dir, pages);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(Contains(r.out, "rebuilt")) << r.out;
    const t_clirun json = Decode(dir, pages, "--json");
    EXPECT_EQ(json.code, 0);
    EXPECT_TRUE(Contains(json.out, "\"name\":\"in.bin.recovery\"")) << json.out;
    EXPECT_TRUE(Contains(json.out, "\"recovery_pages\":true")) << json.out;
    EXPECT_TRUE(Readfile(dir.Path() / "out" / "in.bin") == two.content);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "out"), fs::directory_iterator()), 1);
  }
}

// Too few pages: nothing is saved, and the pages still needed are named.
TEST(Recoverypages, tooFewPages_sayWhatIsNeeded) {
  Tempdir dir;
  const t_encoded one = Encode(dir, "one", "");
  const t_clirun r = Decode(dir, Without(one.pages, {2, 5}));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.out, "in.bin cannot be rebuilt yet: 1 more of pages 2, 5 needed")) << r.out;
  EXPECT_FALSE(fs::exists(dir.Path() / "out" / "in.bin"));
}

// Recovery pages of another file of the same name, or with a header whose
// numbers were forged (its CRC made right), are refused and rebuild nothing.
TEST(Recoverypages, foreignOrForgedRecoveryPages_refused) {
  Tempdir dir;
  const t_encoded one = Encode(dir, "one", "");
  const t_encoded other = Encode(dir, "other", "", 6);
  // A "companion" crafted as a file of its own: a right CRC, a wrong k.
  t_recoveryheader h;
  h.k = 9;
  h.m = 1;
  h.stripes = 1;
  h.pagesize = 93600;
  h.datasize = FILE_BYTES;  // 10 pages, not 9
  h.chunkbytes = 93600 - RECOVERY_HEADER_BYTES;
  std::vector<std::uint8_t> forged(RECOVERY_HEADER_BYTES + 93600 - 16, 0x5A);
  Packrecoveryheader(h, std::span<std::uint8_t, RECOVERY_HEADER_BYTES>(forged.data(), RECOVERY_HEADER_BYTES));
  fs::create_directories(dir.Path() / "forged");
  Writefile(dir.Path() / "forged" / "in.bin.recovery", forged);
  const t_clirun enc = Runcli("encode " + Quote(dir.Path() / "forged" / "in.bin.recovery") + " -o " +
                              Quote(dir.Path() / "forged" / "f.bmp") + " --compression 0 --recovery-pages 0");
  ASSERT_EQ(enc.code, 0);
  struct t_case {
    const char* what;
    std::string companion;
    const char* said;
  } cases[] = {
      {"another file's", other.pages.back(), "Recovery pages in.bin.recovery belong to another file of that name: not used"},
      {"forged", Lines(enc.out).front(), "Recovery pages in.bin.recovery with a damaged or forged header: not used"},
  };
  for (const t_case& c : cases) {
    std::vector<std::string> pages = Without(one.pages, {3, 11});
    pages.push_back(c.companion);
    const t_clirun r = Decode(dir, pages);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_TRUE(Contains(r.out, c.said)) << c.what << "\n" << r.out;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "out"), fs::directory_iterator()), 0) << c.what;
  }
}

// An encrypted file is checked by the SHA-256 of its encrypted stream.
TEST(Recoverypages, encryptedFile_rebuilt) {
  Tempdir dir;
  Writefile(dir.Path() / "pw", std::vector<std::uint8_t>{'s', '3', 'c', 'r', 'e', 't', '\n'});
  const std::string pw = " --password-file " + Quote(dir.Path() / "pw");
  const t_encoded e = Encode(dir, "enc", "--encrypt" + pw, 7, 300000);
  ASSERT_EQ(e.pages.size(), 5u);  // 4 data pages, 1 recovery page
  const t_clirun r = Decode(dir, Without(e.pages, {2}), pw);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Contains(r.out, "page 2 missing: rebuilt from the recovery pages")) << r.out;
  EXPECT_TRUE(Readfile(dir.Path() / "out" / "in.bin") == e.content);
}

}  // namespace gs::test
