// Output folders: a missing one is made (one level), or the run fails at
// once, naming the path, before any page is read.

#include <gtest/gtest.h>

#include <filesystem>

#include "clishell.h"

namespace gs {
namespace {

namespace fs = std::filesystem;
using test::Putfile;
using test::Shell;

TEST(Outputfolder, missingFolderIsMadeOrTheRunFailsFirst) {
  test::Tempdir dir;
  Putfile(dir.File("notes.txt"), "kept on paper\n");
  ASSERT_EQ(Shell(dir, "$CLI encode notes.txt -o page.bmp >/dev/null").status, 0);
  struct t_case {
    const char* script;
    int status;
    const char* made;     // what must exist afterwards, "" for nothing
    const char* message;  // on stderr
  };
  const t_case cases[] = {
      {"$CLI encode notes.txt -o pages/", 0, "pages/notes.bmp", ""},
      {"$CLI decode page.bmp -o restored/", 0, "restored/notes.txt", ""},
      {"$CLI encode notes.txt -o a/b/", 1, "", "cannot make the folder 'a/b/': No such file or directory"},
      {"$CLI decode page.bmp -o a/b/", 1, "", "cannot make the folder 'a/b/': No such file or directory"},
      {"$CLI encode notes.txt -o notes.txt/", 1, "", "'notes.txt/' is not a folder"},
      {"$CLI encode notes.txt --pdf none/x.pdf", 1, "", "Unable to create PDF file: none/x.pdf: No such file"},
      {"$CLI encode notes.txt -o none/x.bmp", 1, "", "Unable to create bitmap file: none/x.bmp: No such file"},
      {"$CLI decode page.bmp -o none/x.txt", 1, "", "Unable to create file: none/x.txt: No such file"},
  };
  for (const t_case& c : cases) {
    const auto r = Shell(dir, c.script);
    EXPECT_EQ(r.status, c.status) << c.script << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << ": " << r.err;
    if (*c.made != '\0') {
      EXPECT_TRUE(fs::exists(dir.File(c.made))) << c.script;
    }
    // A failure comes before any page is read or written.
    if (c.status != 0) {
      EXPECT_EQ(r.out, "") << c.script;
    }
  }
  EXPECT_FALSE(fs::exists(dir.File("a")));
  EXPECT_FALSE(fs::exists(dir.File("none")));
}

}  // namespace
}  // namespace gs
