// Temporaries that get their name only when complete, and the sweep of the
// stale ones a killed process left.

#include "base/temporaryfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/fileio.h"
#include "common/child.h"
#include "common/tempdir.h"

namespace gs {
namespace {

namespace fs = std::filesystem;

void Put(const Temporaryfile& t, const std::string& text) {
  ASSERT_TRUE(Writefull(t.Fd(), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                               text.size())));
}

std::string Text(const fs::path& p) {
  const auto bytes = test::Readfile(p);
  return std::string(bytes.begin(), bytes.end());
}

std::size_t Entries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Temporaryfile, namedOnlyWhenCompleteAndNeverOverSomethingElse) {
  test::Tempdir dir;
  const std::string path = dir.File("a.txt");
  {
    Temporaryfile t;
    ASSERT_EQ(t.Create(path), 0);
    Put(t, "first");
    EXPECT_FALSE(fs::exists(path));  // nothing under the name while it is written
    ASSERT_EQ(t.Flush(), 0);
    ASSERT_EQ(t.Linkas(path), 0);
  }
  EXPECT_EQ(Text(path), "first");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const t_fileid id{st.st_dev, st.st_ino};

  struct t_case {
    const char* what;
    bool replace;
    t_fileid id;
    int result;
    const char* left;
  };
  const t_case cases[] = {
      {"a taken name", false, id, EEXIST, "first"},
      {"another file than the one agreed", true, {id.dev, id.ino + 1}, EEXIST, "first"},
      {"the file agreed", true, id, 0, "second"},
  };
  for (const t_case& c : cases) {
    Temporaryfile t;
    ASSERT_EQ(t.Create(path), 0);
    Put(t, "second");
    EXPECT_EQ(c.replace ? t.Replace(path, c.id) : t.Linkas(path), c.result) << c.what;
    EXPECT_EQ(Text(path), c.left) << c.what;
  }
  // Neither a refused nor a dropped temporary leaves anything behind.
  {
    Temporaryfile dropped;
    ASSERT_EQ(dropped.Create(path), 0);
  }
  EXPECT_EQ(Entries(dir.Path()), 1u);
  EXPECT_EQ(Temporaryfile().Create(dir.File("missing/x")), ENOENT);
}

// A process killed while it writes leaves no temporary at all. A named
// temporary changed since this program started is never swept, whatever its
// modification time claims (the CLI tests see the stale ones go).
TEST(Temporaryfile, killedWriteLeavesNothingAndFreshTemporariesStay) {
  test::Tempdir dir;
  const int status = test::Runinchild([&] {
    Temporaryfile t;
    if (t.Create(dir.File("k.bin")) != 0) return 1;
    Put(t, "half");
    ::_exit(9);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
  EXPECT_EQ(Entries(dir.Path()), 0u);

  for (const char* name : {".glyphsafe-Old123", ".glyphsafe-Lock99"}) {
    std::FILE* f = std::fopen(dir.File(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // Made before the test program started, as a killed run's would be.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(".glyphsafe-Old123").c_str(), old, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(".glyphsafe-Lock99").c_str(), old, 0), 0);
  const int locked = ::open(dir.File(".glyphsafe-Lock99").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(locked, LOCK_EX), 0);
  EXPECT_EQ(Sweeptemporaries(dir.Path().string() + "/"), 0);
  EXPECT_EQ(Entries(dir.Path()), 2u);
  ::close(locked);
}

}  // namespace
}  // namespace gs
