// Pages and PDFs reach their names only when complete: what was under the
// name before stays unless --overwrite, links and other non-regular files
// are refused, and a stopped, failed or killed run removes nothing.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "clishell.h"
#include "common/smalltmpfs.h"

namespace gs {
namespace {

namespace fs = std::filesystem;
using test::Filetext;
using test::Names;
using test::Putfile;
using test::Shell;

class Safeoutput : public ::testing::Test {
 protected:
  void SetUp() override {
    Putfile(dir.File("notes.txt"), std::string(3000, 'n'));
    Putfile(dir.File("random.bin"), test::Randomtext(300000, 3));
    Putfile(dir.File("keep.txt"), "the user's file\n");
  }
  test::Tempdir dir;
};

// What lies under the output name before the run, and what the run must
// leave there, for bitmap pages and for a PDF.
TEST_F(Safeoutput, existingLinkAndSpecialFilesAreKept) {
  struct t_case {
    const char* what;
    const char* plant;  // shell commands making the thing under the name
    const char* args;
    int status;
    const char* message;
    const char* check;  // shell test that what was there is unchanged
  };
  const t_case cases[] = {
      {"older page", "echo old >notes.bmp", "notes.txt -o notes.bmp", 1, "notes.bmp already exists (--overwrite",
       "[ \"$(cat notes.bmp)\" = old ]"},
      {"older pdf", "echo old >notes.pdf", "notes.txt --pdf notes.pdf", 1, "notes.pdf already exists",
       "[ \"$(cat notes.pdf)\" = old ]"},
      {"link at the page", "ln -s keep.txt notes.bmp", "notes.txt -o notes.bmp --overwrite", 1,
       "notes.bmp is not a regular file", "[ -L notes.bmp ] && [ $(stat -c %s keep.txt) = 16 ]"},
      {"link at the pdf", "ln -s keep.txt notes.pdf", "notes.txt --pdf notes.pdf --overwrite", 1,
       "notes.pdf is not a regular file", "[ -L notes.pdf ] && [ $(stat -c %s keep.txt) = 16 ]"},
      {"fifo at the pdf", "mkfifo notes.pdf", "notes.txt --pdf notes.pdf --overwrite", 1,
       "notes.pdf is not a regular file", "[ -p notes.pdf ]"},
      {"folder at the pdf", "mkdir notes.pdf", "notes.txt --pdf notes.pdf --overwrite", 1,
       "notes.pdf is not a regular file", "[ -d notes.pdf ]"},
      {"older page replaced", "echo old >notes.bmp", "notes.txt -o notes.bmp --overwrite", 0, "1 page written",
       "[ $(head -c 2 notes.bmp) = BM ] && [ $(stat -c %a notes.bmp) = 644 ]"},
      {"older pdf replaced", "echo old >notes.pdf", "notes.txt --pdf notes.pdf --overwrite", 0, "written into notes.pdf",
       "[ $(head -c 4 notes.pdf) = %PDF ] && [ $(stat -c %a notes.pdf) = 644 ]"},
  };
  for (const t_case& c : cases) {
    for (const char* name : {"notes.bmp", "notes.pdf"}) fs::remove_all(dir.File(name));
    ASSERT_EQ(Shell(dir, c.plant).status, 0) << c.what;
    const auto r = Shell(dir, std::string("umask 022; $CLI encode --ppi 300 ") + c.args);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Shell(dir, c.check).status, 0) << c.what;
    for (const std::string& n : Names(dir.Path())) EXPECT_EQ(n.find(".glyphsafe-"), std::string::npos) << c.what;
  }
}

// Stopped by a signal, killed by a file-size limit, or out of room on a real
// full disk: the older PDF stays as it was and no temporary is left.
TEST_F(Safeoutput, stoppedOrFailedPdfLeavesTheOlderOne) {
  test::Smalltmpfs disk(dir.Path() / "disk", 1 << 20);  // the PDF takes 1.7 MB
  struct t_case {
    const char* what;
    std::string script;
  };
  Putfile(dir.File("big.bin"), test::Randomtext(6 << 20, 4));
  const t_case cases[] = {
      {"interrupted",
       "$CLI encode big.bin --compression 0 --ppi 300 --pdf out/pages.pdf --overwrite & pid=$!; "
       "sleep 0.7; kill -INT $pid; wait $pid"},
      {"file-size limit", "ulimit -f 400; $CLI encode random.bin --compression 0 --ppi 300 --pdf out/pages.pdf --overwrite"},
      {"full disk", "$CLI encode random.bin --compression 0 --ppi 300 --pdf disk/pages.pdf --overwrite"},
  };
  for (const t_case& c : cases) {
    const bool ondisk = c.script.find("disk/") != std::string::npos;
    if (ondisk && !disk.Mounted()) {
      std::printf("skipping the full disk: %s\n", disk.Reason().c_str());
      continue;
    }
    const fs::path folder = ondisk ? disk.Path() : dir.Path() / "out";
    fs::create_directories(folder);
    Putfile(folder / "pages.pdf", "%PDF-1.4 the older document\n");
    const auto r = Shell(dir, c.script);
    EXPECT_NE(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(Filetext(folder / "pages.pdf"), "%PDF-1.4 the older document\n") << c.what;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"pages.pdf"}) << c.what;
  }
}

// Named temporaries a killed run left behind go with the next write into the
// folder, but only ours: right name, our owner, unlocked, older than the run.
TEST_F(Safeoutput, staleTemporariesOfOursAreSwept) {
  fs::create_directory(dir.File("out"));
  const char* stale[] = {".glyphsafe-aB3xYz", ".glyphsafe-000000"};
  const char* kept[] = {".glyphsafe-locked", ".glyphsafe-other1", ".glyphsafe-toolong", "glyphsafe-aB3xYz"};
  for (const char* n : stale) Putfile(dir.Path() / "out" / n, "stale");
  for (const char* n : kept) Putfile(dir.Path() / "out" / n, "kept");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(dir.File("out/.glyphsafe-other1").c_str(), 12345, 12345), 0);
  }
  const int locked = ::open(dir.File("out/.glyphsafe-locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  ::sleep(1);  // file times are coarse: the run starts clearly after them

  const auto r = Shell(dir, "$CLI encode notes.txt -o out/notes.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* n : stale) EXPECT_FALSE(fs::exists(dir.Path() / "out" / n)) << n;
  for (const char* n : kept) {
    if (!root && std::string(n) == ".glyphsafe-other1") continue;
    EXPECT_TRUE(fs::exists(dir.Path() / "out" / n)) << n;
  }
  ::close(locked);
}

}  // namespace
}  // namespace gs
