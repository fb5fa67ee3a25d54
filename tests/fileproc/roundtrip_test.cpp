// Files through paper and back: the real CLI encodes them into page bitmaps
// and decodes the pages, in any order, into a fresh folder.

#include "roundtrip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "clirun.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

// Each row goes through Roundtrip, which also wants one output line for each page given, the
// repeated one included. A size of 0 picks the generated text instead of random bytes, and any
// other size also seeds the generator, so a failing row can be repeated. The order rows use 200000
// bytes because reordering means nothing on a single page.
TEST(Roundtrip, filesComeBackByteForByte) {
  const t_roundtrip cases[] = {
      {"1 byte", 1, "", false, Order::given, "--fast"},
      {"16 bytes", 16, "--compression 0", false, Order::given, "--fast"},
      {"90 bytes", 90, "--compression 0", false, Order::given, ""},
      {"64 KiB random", 65536, "", false, Order::given, "--fast"},
      {"compressible text", 0, "", false, Order::given, "--fast"},
      {"encrypted", 5000, "--compression 0", true, Order::given, "--fast"},
      {"encrypted and compressed", 0, "", true, Order::given, "--fast"},
      {"redundancy 2", 30000, "--compression 0 --redundancy 2", false, Order::given, "--fast"},
      {"redundancy 10", 30000, "--compression 0 --redundancy 10", false, Order::given, "--fast"},
      {"reverse order", 200000, "--compression 0", false, Order::reverse, "--fast"},
      {"shuffled order", 200000, "--compression 0", false, Order::shuffled, "--fast"},
      {"same page twice", 200000, "--compression 0", false, Order::firsttwice, "--fast"},
  };
  // A failed ASSERT inside Roundtrip returns from that function only, so the remaining rows still
  // run; the `what` text in the messages tells which one failed.
  for (const auto& c : cases) Roundtrip(c);
}

TEST(Roundtrip, readOnlyInputComesBackReadOnly) {
  Tempdir dir;
  const fs::path in = dir.Path() / "ro.txt";
  // The content has to be written before the mode drops to 0444, since an ordinary user could not
  // open the file for writing afterwards.
  Writefile(in, Randombytes(300, 5));
  ::chmod(in.c_str(), 0444);
  const t_clirun enc = Runcli("encode " + Quote(in) + " -o " + Quote(dir.Path() / "ro.bmp"));
  ASSERT_EQ(enc.code, 0);
  fs::create_directory(dir.Path() / "out");
  const t_clirun dec = Runcli("decode --fast " + Quote(dir.Path() / "ro.bmp") + " -o " + Quote(dir.Path() / "out"));
  ASSERT_EQ(dec.code, 0) << dec.out;
  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() / "out" / "ro.txt").c_str(), &st), 0);
  // The mask 0222 covers the write bits of owner, group and others, so a single one left set fails
  // the test.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ::chmod(in.c_str(), 0644);
}

TEST(Roundtrip, fileDatedBefore1970KeepsItsDate) {
  Tempdir dir;
  const fs::path in = dir.Path() / "old.txt";
  Writefile(in, Randombytes(200, 6));
  // 3653 days of 86400 seconds before the epoch: ten years with three leap days, hence the
  // negative count. The first entry is the access time, the second the modification time.
  const timespec times[2] = {{-315619200, 0}, {-315619200, 0}};  // 1960-01-01
  // Set after the content is written, because writing would move the modification time to now, and
  // before encoding, which reads it.
  ASSERT_EQ(::utimensat(AT_FDCWD, in.c_str(), times, 0), 0);
  ASSERT_EQ(Runcli("encode " + Quote(in) + " -o " + Quote(dir.Path() / "old.bmp")).code, 0);
  fs::create_directory(dir.Path() / "out");
  const t_clirun dec = Runcli("decode --fast " + Quote(dir.Path() / "old.bmp") + " -o " + Quote(dir.Path() / "out"));
  ASSERT_EQ(dec.code, 0) << dec.out;
  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() / "out" / "old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, -315619200);
}

TEST(Roundtrip, oneFileGoesToTheNamedFile_severalFilesNeedAFolder) {
  Tempdir dir;
  const auto a = Randombytes(2000, 1), b = Randombytes(3000, 2);
  Writefile(dir.Path() / "a.bin", a);
  Writefile(dir.Path() / "b.bin", b);
  ASSERT_EQ(Runcli("encode " + Quote(dir.Path() / "a.bin") + " -o " + Quote(dir.Path() / "a.bmp")).code, 0);
  ASSERT_EQ(Runcli("encode " + Quote(dir.Path() / "b.bin") + " -o " + Quote(dir.Path() / "b.bmp")).code, 0);
  // Nothing exists under this path, so -o names the file itself and the name on the page, a.bin,
  // is not used. "both" below is created first, which makes the same option mean a folder.
  const fs::path named = dir.Path() / "chosen.name";
  EXPECT_EQ(Runcli("decode --fast " + Quote(dir.Path() / "a.bmp") + " -o " + Quote(named)).code, 0);
  EXPECT_TRUE(Readfile(named) == a);
  fs::create_directory(dir.Path() / "both");
  // The pages come in the opposite order to the encoding; each file must still end up under its
  // own name.
  EXPECT_EQ(Runcli("decode --fast " + Quote(dir.Path() / "b.bmp") + " " + Quote(dir.Path() / "a.bmp") + " -o " +
                   Quote(dir.Path() / "both"))
                .code,
            0);
  EXPECT_TRUE(Readfile(dir.Path() / "both" / "a.bin") == a);
  EXPECT_TRUE(Readfile(dir.Path() / "both" / "b.bin") == b);
}

TEST(Roundtrip, interleavedPagesOfTwoFilesGoToTheirOwnSlots) {
  Tempdir dir;
  const auto a = Randombytes(150000, 3), b = Randombytes(140000, 4);
  Writefile(dir.Path() / "a.bin", a);
  Writefile(dir.Path() / "b.bin", b);
  const t_clirun ea =
      Runcli("encode --compression 0 --ppi 300 " + Quote(dir.Path() / "a.bin") + " -o " + Quote(dir.Path() / "a.bmp"));
  const t_clirun eb =
      Runcli("encode --compression 0 --ppi 300 " + Quote(dir.Path() / "b.bin") + " -o " + Quote(dir.Path() / "b.bmp"));
  const auto pa = Lines(ea.out), pb = Lines(eb.out);
  // Checked before pa and pb are indexed. At these settings a page holds 93600 bytes, so 150000
  // and 140000 bytes both need two pages.
  ASSERT_EQ(pa.size(), 2u);
  ASSERT_EQ(pb.size(), 2u);
  fs::create_directory(dir.Path() / "out");
  // The order is a1, b2, a2, b1: the files alternate, and b starts with its second page, so a page
  // can be placed neither by its neighbour nor by its position.
  const t_clirun dec = Runcli("decode --fast --json " + Quote(pa[0]) + " " + Quote(pb[1]) + " " + Quote(pa[1]) + " " +
                              Quote(pb[0]) + " -o " + Quote(dir.Path() / "out"));
  EXPECT_EQ(dec.code, 0) << dec.out;
  EXPECT_TRUE(Readfile(dir.Path() / "out" / "a.bin") == a);
  EXPECT_TRUE(Readfile(dir.Path() / "out" / "b.bin") == b);
  EXPECT_NE(dec.out.find("\"saved\":\"" + (dir.Path() / "out" / "b.bin").string() + "\""), std::string::npos)
      << dec.out;

  // A single output file cannot take both.
  const fs::path named = dir.Path() / "one.file";
  // Both pages of a come first, so a is complete and takes the name before b is. The exit code is
  // 1 although one file was saved, and 2>&1 brings the refusal into the text searched below.
  const t_clirun one = Runcli("decode --fast " + Quote(pa[0]) + " " + Quote(pa[1]) + " " + Quote(pb[0]) + " " +
                              Quote(pb[1]) + " -o " + Quote(named) + " 2>&1");
  EXPECT_EQ(one.code, 1) << one.out;
  EXPECT_TRUE(Readfile(named) == a);
  EXPECT_NE(one.out.find("b.bin: not saved"), std::string::npos) << one.out;
}

TEST(Roundtrip, missingPageIsNamedAndFails) {
  Tempdir dir;
  Writefile(dir.Path() / "m.bin", Randombytes(200000, 6));
  const t_clirun enc =
      Runcli("encode " + Quote(dir.Path() / "m.bin") + " --compression 0 --ppi 300 -o " + Quote(dir.Path() / "m.bmp"));
  ASSERT_EQ(enc.code, 0);
  const auto pages = Lines(enc.out);
  // At least three, not exactly three: the test only needs a page 2 to leave out and a page after
  // it.
  ASSERT_GE(pages.size(), 3u);
  fs::create_directory(dir.Path() / "out");
  // Index 1 is left out, which is page 2 in the messages, as pages are counted from 1.
  const t_clirun dec = Runcli("decode --fast --json " + Quote(pages[0]) + " " + Quote(pages[2]) + " -o " +
                              Quote(dir.Path() / "out") + " 2>&1");
  EXPECT_EQ(dec.code, 1);
  EXPECT_NE(dec.out.find("missing pages: 2"), std::string::npos) << dec.out;
  EXPECT_NE(dec.out.find("\"rempages\":[2]"), std::string::npos) << dec.out;
  EXPECT_FALSE(fs::exists(dir.Path() / "out" / "m.bin"));
}

TEST(Roundtrip, wrongPasswordFromFileLeavesTheFileUnsaved) {
  Tempdir dir;
  Writefile(dir.Path() / "pw", std::vector<std::uint8_t>{'n', 'o', 'p', 'e', '\n'});
  fs::create_directory(dir.Path() / "out");
  const t_clirun dec = Runcli("decode --fast " + Quote(fs::path(GS_REFERENCE_DIR) / "secret.bmp") + " -o " +
                              Quote(dir.Path() / "out") + " --password-file " + Quote(dir.Path() / "pw") + " 2>&1");
  EXPECT_EQ(dec.code, 1);
  EXPECT_NE(dec.out.find("secret.txt: not saved: Invalid password, please try again"), std::string::npos) << dec.out;
  // An empty folder rules out a leftover temporary file as well as secret.txt.
  EXPECT_TRUE(fs::is_empty(dir.Path() / "out"));
}

TEST(Roundtrip, usageErrorsExitWithTwo) {
  EXPECT_EQ(Runcli("decode 2>/dev/null").code, 2);
  EXPECT_EQ(Runcli("decode --no-such-option x.bmp 2>/dev/null").code, 2);
  // The shell takes the redirection away, so -o is the last argument and has no value.
  EXPECT_EQ(Runcli("decode x.bmp -o 2>/dev/null").code, 2);
  EXPECT_EQ(Runcli("decode --help").code, 0);
  // The command line is well formed here, so a page that cannot be opened gives 1, the code for a
  // failed decode, and not 2.
  EXPECT_EQ(Runcli("decode /nonexistent/page.bmp 2>/dev/null").code, 1);
}

// Pages made by an independent encoder of the format.
TEST(Roundtrip, referencePagesRestoreTheirFiles) {
  struct Case {
    std::vector<const char*> pages;
    const char* file;
    bool password;
  };
  // The pages of multi.bin are listed as 2, 3, 1, so the last page arrives before the first.
  const Case cases[] = {
      {{"small.bmp"}, "small.bin", false}, {{"multi_0002.bmp", "multi_0003.bmp", "multi_0001.bmp"}, "multi.bin", false},
      {{"text.bmp"}, "text.txt", false},   {{"border.bmp"}, "border.bin", false},
      {{"hires.bmp"}, "hires.bin", false}, {{"secret.bmp"}, "secret.txt", true},
  };
  Tempdir dir;
  Writefile(dir.Path() / "pw",
            std::vector<std::uint8_t>{'g', 'l', 'y', 'p', 'h', 's', 'a', 'f', 'e', '-', 't', 'e', 's', 't'});
  for (const Case& c : cases) {
    // The folder bears the name of the file it will receive, which gives each case a place of its
    // own; the restored file is then out / c.file.
    const fs::path out = dir.Path() / c.file;
    fs::create_directory(out);
    std::string args = "decode -o " + Quote(out);
    if (c.password) args += " --password-file " + Quote(dir.Path() / "pw");
    for (const char* p : c.pages) args += " " + Quote(fs::path(GS_REFERENCE_DIR) / p);
    const t_clirun dec = Runcli(args);
    EXPECT_EQ(dec.code, 0) << c.file << "\n" << dec.out;
    EXPECT_TRUE(Readfile(out / c.file) == Readfile(fs::path(GS_REFERENCE_DIR) / c.file)) << c.file;
    struct stat st {};
    ASSERT_EQ(::stat((out / c.file).c_str(), &st), 0) << c.file;
    EXPECT_EQ(st.st_mtim.tv_sec, 1705526400) << c.file;
    // Compares two truths, so it checks both ways: text.txt must come back without the owner's
    // write bit, and every other file must have it.
    EXPECT_EQ((st.st_mode & 0200) == 0, std::string(c.file) == "text.txt") << c.file;
  }
}

}  // namespace
}  // namespace gs::test
