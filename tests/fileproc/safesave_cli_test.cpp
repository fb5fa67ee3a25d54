// glyphsafe-cli decode saving restored files: nothing there is replaced
// unasked, no file of a run shares a name, only regular files are written,
// and neither a full disk nor a second decode at once spoils a file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clirun.h"
#include "common/smalltmpfs.h"
#include "forgedpage.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> OLD = {'o', 'l', 'd', '\n'};

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two pages of two different files under one label: same name, time, sizes
// and mode, told apart by their content (and its CRC) alone.
class Safesavecli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pages_ = std::make_unique<Tempdir>();
    for (int i = 0; i < 2; i++) {
      const fs::path input = pages_->Path() / ("in" + std::to_string(i));
      Writefile(input, Content(i));
      Encodeforged(input, Page(i), [](t_superblock& sb) {
        Setsuperblockname(sb, "same.bin");
        sb.modified = 133500000000000000ULL;
      });
    }
  }
  static void TearDownTestSuite() { pages_.reset(); }
  static std::vector<std::uint8_t> Content(int i) { return Randombytes(4000, 50 + static_cast<unsigned>(i)); }
  static fs::path Page(int i) { return pages_->Path() / ("page" + std::to_string(i) + ".bmp"); }
  static t_clirun Decode(const std::string& args, const std::string& cwd = "") {
    return Runcli("decode --fast " + args + " 2>&1", cwd);
  }

  static std::unique_ptr<Tempdir> pages_;
  Tempdir dir_;
};
std::unique_ptr<Tempdir> Safesavecli::pages_;

// A stranger's page named ".bashrc", decoded into the current folder.
TEST_F(Safesavecli, nameFromPaperNeverMakesAHiddenFile) {
  const fs::path input = dir_.Path() / "in";
  Writefile(input, Content(0));
  Encodeforged(input, dir_.Path() / "p.bmp", [](t_superblock& sb) { Setsuperblockname(sb, ".bashrc"); });
  fs::create_directory(dir_.Path() / "home");
  Writefile(dir_.Path() / "home" / ".bashrc", OLD);
  const t_clirun r = Decode(Quote(dir_.Path() / "p.bmp"), (dir_.Path() / "home").string());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("[_bashrc, page 1 of 1] saved as _bashrc"), std::string::npos) << r.out;
  EXPECT_EQ(Readfile(dir_.Path() / "home" / ".bashrc"), OLD);
  EXPECT_EQ(Readfile(dir_.Path() / "home" / "_bashrc"), Content(0));
}

TEST_F(Safesavecli, existingFileIsReplacedOnlyWithOverwrite) {
  struct Case {
    const char* options;
    int code;
    const char* says;
    std::vector<std::uint8_t> left;
  };
  const Case cases[] = {
      {"", 1, "same.bin: not saved: Unable to create file: same.bin already exists (--overwrite replaces it)", OLD},
      {"--json", 1, "\"saved\":null,\"error\":\"not saved: Unable to create file: same.bin already exists", OLD},
      {"--overwrite", 0, "saved as ", Content(0)},
  };
  for (const Case& c : cases) {
    Writefile(dir_.Path() / "same.bin", OLD);
    const t_clirun r = Decode(Quote(Page(0)) + " -o " + Quote(dir_.Path()) + " " + c.options);
    EXPECT_EQ(r.code, c.code) << c.options << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.options << "\n" << r.out;
    EXPECT_EQ(Readfile(dir_.Path() / "same.bin"), c.left) << c.options;
    EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"same.bin"}) << c.options;
  }
}

// Before slots matched on the file CRC these two pages made one file of
// mixed blocks; now they are two files, and the second gets a name of its own.
TEST_F(Safesavecli, twoFilesUnderOneLabelAreNeverMergedNorShareAName) {
  const t_clirun r = Decode(Quote(Page(0)) + " " + Quote(Page(1)) + " -o " + Quote(dir_.Path()) + " --json");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"same (1).bin", "same.bin"}));
  EXPECT_EQ(Readfile(dir_.Path() / "same.bin"), Content(0));
  EXPECT_EQ(Readfile(dir_.Path() / "same (1).bin"), Content(1));
  EXPECT_NE(r.out.find("\"saved\":\"" + (dir_.Path() / "same (1).bin").string() + "\""), std::string::npos) << r.out;
}

// Nothing but a regular file is written: a device, a FIFO (which would
// block for ever) or a folder under the name is refused at once.
TEST_F(Safesavecli, onlyRegularFilesAreWrittenOrRead) {
  ASSERT_EQ(::mkfifo(dir_.File("same.bin").c_str(), 0600), 0);
  fs::create_directories(dir_.Path() / "sub" / "same.bin");
  const struct {
    std::string output;
    const char* name;
  } cases[] = {{"/dev/null", "null"}, {dir_.Path().string(), "same.bin"}, {(dir_.Path() / "sub").string(), "same.bin"}};
  for (const auto& c : cases) {
    const t_clirun r = Decode(Quote(Page(0)) + " -o " + Quote(c.output) + " --overwrite");
    EXPECT_EQ(r.code, 1) << c.output << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("Unable to create file: ") + c.name + " is not a regular file"), std::string::npos)
        << c.output << "\n" << r.out;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(dir_.Path() / "same.bin"));
  EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"same.bin", "sub"}));
  // A FIFO or a device given as a page is refused, not waited on nor read.
  for (const fs::path& page : {dir_.Path() / "same.bin", fs::path("/dev/zero")}) {
    const t_clirun r = Decode(Quote(page));
    EXPECT_EQ(r.code, 1) << page;
    EXPECT_NE(r.out.find("Unable to open " + page.filename().string()), std::string::npos) << r.out;
  }
}

TEST_F(Safesavecli, fullDiskKeepsTheOldFileAndLeavesNoFragment) {
  Smalltmpfs disk(dir_.Path() / "disk", 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  Writefile(disk.Path() / "same.bin", OLD);
  disk.Fill();
  const t_clirun r = Decode(Quote(Page(0)) + " -o " + Quote(disk.Path()) + " --overwrite");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("same.bin: not saved: I/O error: No space left on device"), std::string::npos) << r.out;
  EXPECT_EQ(Readfile(disk.Path() / "same.bin"), OLD);
  EXPECT_EQ(Names(disk.Path()), (std::vector<std::string>{"filler", "same.bin"}));
}

// Two decodes into one folder at once, each of one of the two files: a file
// that appears while a decode runs is not the user's, so neither run refuses
// nor replaces it; both files come out whole under names of their own. On a
// loaded machine one run may start only once the other has saved: then the
// file was there before it and its refusal is right, but nothing may be lost;
// such a round does not count and is run again.
TEST_F(Safesavecli, twoDecodesAtOnceGiveTwoWholeFiles) {
  int together = 0;
  for (int round = 0; round < 20 && together < 3; round++) {
    SCOPED_TRACE(round);
    Tempdir out;
    std::FILE* runs[2];
    for (int i = 0; i < 2; i++) {
      const std::string cmd = std::string("'") + GS_CLI + "' decode --fast " + Quote(Page(i)) + " -o " +
                              Quote(out.Path()) + " --json 2>/dev/null </dev/null";
      runs[i] = ::popen(cmd.c_str(), "r");
      ASSERT_NE(runs[i], nullptr);
    }
    std::string json[2], saved[2];
    bool ok[2] = {};
    for (int i = 0; i < 2; i++) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, runs[i])) > 0) json[i].append(buf, n);
      const int status = ::pclose(runs[i]);
      ok[i] = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (const std::size_t at = json[i].find("\"saved\":\""); at != std::string::npos) {
        const std::size_t from = at + 9;
        saved[i] = json[i].substr(from, json[i].find('"', from) - from);
      }
      if (ok[i]) {
        EXPECT_EQ(Readfile(saved[i]), Content(i)) << saved[i];
      }
    }
    if (ok[0] && ok[1]) {
      std::vector<std::string> names = {fs::path(saved[0]).filename().string(), fs::path(saved[1]).filename().string()};
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"same (1).bin", "same.bin"}));
      EXPECT_EQ(Names(out.Path()), names) << "nothing else left";
      together++;
      continue;
    }
    ASSERT_TRUE(ok[0] || ok[1]) << json[0] << "\n" << json[1];
    const int refused = ok[0] ? 1 : 0;
    EXPECT_NE(json[refused].find("same.bin already exists"), std::string::npos) << json[refused];
    EXPECT_EQ(Names(out.Path()), (std::vector<std::string>{"same.bin"})) << "nothing else left";
  }
  EXPECT_GT(together, 0) << "no round saved both files";
}

}  // namespace
}  // namespace gs::test
