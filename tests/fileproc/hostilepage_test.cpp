// Pages whose labels lie: the name that paper carries must never choose where
// the restored file goes, and claimed sizes must not make the decoder allocate.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clirun.h"
#include "forgedpage.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

// Lists files and folders at every depth, relative to `dir`, so a file written in the wrong place
// shows up. Sorting is needed because directory order is unspecified.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(fs::relative(e.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each slash and control character becomes an underscore, and so do leading dots:
// "../../outside.txt" turns into "___.._outside.txt", with the inner dots kept. A name of nothing
// but ".." falls back to decoded.bin.
TEST(Hostilepage, storedNameFromPaperStaysInsideTheChosenFolder) {
  struct Case {
    std::string name;
    const char* saved;
  };
  const Case cases[] = {
      {"../../outside.txt", "___.._outside.txt"},
      {"/tmp/absolute.txt", "_tmp_absolute.txt"},
      {"..", "decoded.bin"},
      {std::string("bell\a\x1b[2J"), "bell__[2J"},
  };
  for (const Case& c : cases) {
    Tempdir dir;
    const auto content = Randombytes(4000, 31);
    Writefile(dir.Path() / "plain.bin", content);
    Encodeforged(dir.Path() / "plain.bin", dir.Path() / "page.bmp",
                 [&](t_superblock& sb) { Setsuperblockname(sb, c.name); });
    // Two levels deep, so that a name climbing by "../../" would land in the listed folder and be
    // noticed.
    const fs::path chosen = dir.Path() / "a" / "b";
    fs::create_directories(chosen);
    const t_clirun r = Runcli("decode --fast " + Quote(dir.Path() / "page.bmp") + " -o " + Quote(chosen));
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.out;
    EXPECT_EQ(Listing(dir.Path()),
              (std::vector<std::string>{"a", "a/b", std::string("a/b/") + c.saved, "page.bmp", "plain.bin"}))
        << c.name;
    EXPECT_TRUE(Readfile(chosen / c.saved) == content) << c.name;
  }
}

TEST(Hostilepage, hugeClaimedSizesAreRefusedWithAMessage) {
  Tempdir dir;
  Writefile(dir.Path() / "plain.bin", Randombytes(4000, 32));
  Encodeforged(dir.Path() / "plain.bin", dir.Path() / "page.bmp", [](t_superblock& sb) { sb.origsize = 0xFFFFFFF0; });
  // Runcli captures standard output alone; the redirection brings the error message into r.out.
  const t_clirun r = Runcli("decode --fast " + Quote(dir.Path() / "page.bmp") + " -o " + Quote(dir.Path()) + " 2>&1");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Invalid file size on page label"), std::string::npos) << r.out;
  // The refusal must also leave no output behind, neither a partial file nor a temporary one.
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"page.bmp", "plain.bin"}));
}

}  // namespace
}  // namespace gs::test
