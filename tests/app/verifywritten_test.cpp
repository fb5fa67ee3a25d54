// Reading back written pages: intact pages restore the file; pages damaged on
// purpose, or an original that changed since, are caught.

#include "app/verifywritten.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/settings.h"
#include "common/tempdir.h"
#include "encoder/jobfixture.h"
#include "fileproc/fileproc.h"

namespace gs {
namespace {

namespace fs = std::filesystem;

// Whiteoutmiddle leaves the bytes before this offset as they are, so the file still opens as a
// bitmap and only its picture is damaged.
constexpr std::size_t BMP_PIXELS_AT = 1078;

// Whites out the middle third of a page's rows: far more than the recovery
// blocks can make good.
void Whiteoutmiddle(const std::string& path) {
  auto bytes = test::Readfile(path);
  // The subtraction is unsigned and would wrap for a file shorter than BMP_PIXELS_AT, so the page
  // must exist and be complete before it is damaged.
  const std::size_t pixels = bytes.size() - BMP_PIXELS_AT;
  // With 3000 pixel bytes, those from 1000 up to but not including 2000 become 255, and the file
  // keeps its length.
  std::fill(bytes.begin() + static_cast<long>(BMP_PIXELS_AT + pixels / 3),
            bytes.begin() + static_cast<long>(BMP_PIXELS_AT + 2 * pixels / 3), std::uint8_t{255});
  test::Writefile(path, bytes);
}

// Scrambles the middle of the PDF, where the first page's image data lies.
void Scramblepdf(const std::string& path) {
  auto bytes = test::Readfile(path);
  // XOR with a nonzero value changes every byte it touches, and no byte is added or removed. A
  // file of 2400 bytes is hit at 300, 307, 314 and so on below 800.
  for (std::size_t i = bytes.size() / 8; i < bytes.size() / 3; i += 7) bytes[i] ^= 0x5A;
  test::Writefile(path, bytes);
}

class VerifywrittenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaultsettings();
    test::Writefile(dir.File("file.bin"), test::Randombytes(150000, 11));
    // Cases set up again over the pages of the one before.
    const std::string encode = std::string(GS_CLI) + " encode " + dir.File("file.bin") + " --compression 0 --ppi 300 --overwrite";
    ASSERT_EQ(test::Runcommand(encode + " -o " + dir.File("page.bmp") + " 2>/dev/null")
                  .status,
              0);
    ASSERT_EQ(test::Runcommand(encode + " --pdf " + dir.File("pages.pdf") + " 2>/dev/null")
                  .status,
              0);
    bitmaps = {dir.File("page_0001.bmp"), dir.File("page_0002.bmp")};
    ASSERT_TRUE(fs::exists(bitmaps[1]));
  }
  void TearDown() override {
    for (const t_fproc& fp : fproc) EXPECT_EQ(fp.busy, 0);
  }
  test::Tempdir dir;
  std::vector<std::string> bitmaps;
};

TEST_F(VerifywrittenTest, intactPages_restoreTheFile) {
  const std::vector<std::string> pdf = {dir.File("pages.pdf")};
  for (const auto& files : {bitmaps, pdf}) {
    const t_verifyresult r = Verifywritten(files, dir.File("file.bin"));
    EXPECT_TRUE(r.restored) << files[0] << ": " << r.reason;
  }
  EXPECT_EQ(autosave, 1);  // the user's setting is back
}

TEST_F(VerifywrittenTest, damagedOrMissingPages_orAChangedOriginal_fail) {
  struct {
    const char* name;
    std::function<void()> damage;
    bool pdf;
    // Searched for as a part of the reported reason, so the wording around it may vary.
    const char* reason;
  } cases[] = {
      {"page whited out", [&] { Whiteoutmiddle(bitmaps[1]); }, false, "blocks cannot be read"},
      {"page missing", [&] { fs::remove(bitmaps[1]); }, false, "page_0002.bmp: "},
      {"PDF scrambled", [&] { Scramblepdf(dir.File("pages.pdf")); }, true, ""},
      {"original changed", [&] { test::Writefile(dir.File("file.bin"), test::Randombytes(150000, 12)); }, false,
       "the restored file differs from the original"},
  };
  for (const auto& c : cases) {
    // Undoes the previous case: a removed page is written again, and seed 11 gives the same
    // original that the pages are made from.
    SetUp();
    c.damage();
    const std::vector<std::string> files = c.pdf ? std::vector<std::string>{dir.File("pages.pdf")} : bitmaps;
    const t_verifyresult r = Verifywritten(files, dir.File("file.bin"));
    EXPECT_FALSE(r.restored) << c.name;
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.name << ": " << r.reason;
    EXPECT_FALSE(r.reason.empty()) << c.name;
  }
}

}  // namespace
}  // namespace gs
