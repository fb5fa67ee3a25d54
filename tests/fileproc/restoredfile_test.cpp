// Writing a restored file: a temporary file first, the name last and
// atomically; what is already under the name is kept, replaced or passed by
// as the save is told, and only regular files are ever written.

#include "fileproc/restoredfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "common/child.h"
#include "clirun.h"
#include "slotfixture.h"

namespace gs::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::uint8_t> OLD = {'o', 'l', 'd'};

class Restoredfiletest : public Slotstest {
 protected:
  Tempdir dir_;
};

TEST(Numberedpath, numberGoesBeforeTheExtensionOfTheLastComponent) {
  struct Case {
    const char* path;
    int n;
    const char* numbered;
  };
  const Case cases[] = {
      {"report.txt", 1, "report (1).txt"},   {"out/README", 2, "out/README (2)"},
      {"a.b/file", 1, "a.b/file (1)"},       {"x/archive.tar.gz", 3, "x/archive.tar (3).gz"},
      {"dir/.cfg", 1, "dir/.cfg (1)"},       {"/abs/f.", 10, "/abs/f (10)."},
  };
  for (const Case& c : cases) EXPECT_EQ(Numberedpath(c.path, c.n), c.numbered) << c.path;
}

TEST_F(Restoredfiletest, fileUnderTheNameIsKeptReplacedOrPassedByAsTold) {
  struct Case {
    Existingfile existing;
    int result;
    const char* used;  // name written, "" when none
    std::vector<std::uint8_t> left;  // what "x.bin" holds afterwards
    const char* status;
  };
  const std::vector<std::uint8_t> fresh = Randombytes(3000, 41);
  const Case cases[] = {
      {Existingfile::refuse, -1, "", OLD, "Unable to create file: x.bin already exists"},
      {Existingfile::replace, 0, "x.bin", fresh, ""},
      {Existingfile::nextfree, 0, "x (1).bin", OLD, ""},
  };
  for (const Case& c : cases) {
    const int index = static_cast<int>(&c - cases);
    Writefile(dir_.Path() / "x.bin", OLD);
    Clearlaststatus();
    std::string path = dir_.File("x.bin");
    EXPECT_EQ(Writerestoredfile(path, fresh, 133500000000000000ULL, 0x20, c.existing), c.result) << index;
    EXPECT_EQ(Readfile(dir_.Path() / "x.bin"), c.left) << index;
    EXPECT_EQ(Laststatus(), c.status) << index;
    if (c.result == 0) {
      EXPECT_EQ(path, dir_.File(c.used)) << index;
      EXPECT_EQ(Readfile(path), fresh) << index;
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      const mode_t mask = ::umask(0);
      ::umask(mask);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the temporary file's 0600 is not kept";
    }
    const std::vector<std::string> expected =
        c.result != 0 || std::string(c.used) == "x.bin" ? std::vector<std::string>{"x.bin"}
                                                         : std::vector<std::string>{"x (1).bin", "x.bin"};
    EXPECT_EQ(Names(dir_.Path()), expected) << index << ": no temporary file left";
    for (const auto& e : fs::directory_iterator(dir_.Path())) fs::remove(e.path());
  }
  // Next free means free: the numbers go on past those taken.
  for (const char* name : {"y.bin", "y (1).bin"}) Writefile(dir_.Path() / name, OLD);
  std::string path = dir_.File("y.bin");
  ASSERT_EQ(Writerestoredfile(path, fresh, 0, 0x20, Existingfile::nextfree), 0);
  EXPECT_EQ(path, dir_.File("y (2).bin"));
}

// A device, a FIFO, a folder or a link under the name is never written to nor
// replaced, whatever the save was told; nothing is created beside it.
TEST_F(Restoredfiletest, onlyARegularFileIsEverWrittenOrReplaced) {
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  fs::create_directory(dir_.Path() / "folder");
  fs::create_symlink(dir_.Path() / "elsewhere", dir_.Path() / "link");
  const std::vector<std::string> before = Names(dir_.Path());
  for (const std::string& path : {dir_.File("fifo"), dir_.File("folder"), dir_.File("link"), std::string("/dev/null")}) {
    for (const Existingfile existing : {Existingfile::refuse, Existingfile::replace, Existingfile::nextfree}) {
      std::string used = path;
      EXPECT_EQ(Writerestoredfile(used, Randombytes(100, 42), 0, 0x20, existing), -1) << path;
      EXPECT_EQ(Laststatus(), "Unable to create file: " + fs::path(path).filename().string() + " is not a regular file");
      EXPECT_EQ(used, path);
    }
  }
  EXPECT_EQ(Names(dir_.Path()), before);
  EXPECT_TRUE(fs::is_fifo(dir_.Path() / "fifo"));
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "folder"));
  EXPECT_FALSE(fs::exists(dir_.Path() / "elsewhere"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Only the file looked at before writing may be replaced: a file that takes
// the name meanwhile is kept, whatever the save was told, and so is the new
// one, under the next free name.
TEST_F(Restoredfiletest, nameTakenWhileWritingMovesOnToTheNextFreeName) {
  const std::string temp = dir_.File(".glyphsafe-test");
  const std::vector<std::uint8_t> fresh = {'n', 'e', 'w'};
  struct Case {
    const char* what;
    bool agreed;  // the file under the name is the one the user agreed to replace
    const char* used;
  };
  const Case cases[] = {
      {"name was free when looked at", false, "r (1).txt"},
      {"another file than the one agreed to", true, "r (1).txt"},
      {"the file agreed to", true, "r.txt"},
  };
  for (const Case& c : cases) {
    Writefile(temp, fresh);
    Writefile(dir_.Path() / "r.txt", OLD);
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File("r.txt").c_str(), &st), 0);
    std::optional<t_fileid> replaceable;
    if (c.agreed) replaceable = t_fileid{st.st_dev, st.st_ino + (std::string(c.used) == "r.txt" ? 0 : 1)};
    std::string path = dir_.File("r.txt");
    ASSERT_EQ(Publishrestoredfile(temp, path, replaceable), 0) << c.what << ": " << Laststatus();
    EXPECT_EQ(path, dir_.File(c.used)) << c.what;
    EXPECT_EQ(Readfile(path), fresh) << c.what;
    if (std::string(c.used) != "r.txt") {
      EXPECT_EQ(Readfile(dir_.Path() / "r.txt"), OLD) << c.what;
    }
    EXPECT_FALSE(fs::exists(temp)) << c.what;
    for (const auto& e : fs::directory_iterator(dir_.Path())) fs::remove(e.path());
  }
}

// A process killed in the middle of a write leaves the old file whole under
// its name, and no part of the new one anywhere.
TEST_F(Restoredfiletest, saveKilledAtAWriteLeavesTheOldFileWhole) {
  Writefile(dir_.Path() / "k.bin", OLD);
  const auto content = Randombytes(200000, 43);
  const int status = Runinchild([&] {
    // The write that crosses the limit raises SIGXFSZ: die there, as hard
    // as a kill can.
    std::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 50000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string path = dir_.File("k.bin");
    Writerestoredfile(path, content, 0, 0x20, Existingfile::replace);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(Readfile(dir_.Path() / "k.bin"), OLD);
  // The part written had no name: the kernel took it back with the process.
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"k.bin"});
}

}  // namespace
}  // namespace gs::test
