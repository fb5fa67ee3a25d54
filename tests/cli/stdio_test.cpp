// "-" as standard input and output, through real pipes: files and scans in,
// the PDF and the restored file out, every message on standard error.

#include <gtest/gtest.h>

#include <filesystem>

#include "clishell.h"

namespace gs {
namespace {

namespace fs = std::filesystem;
using test::Filetext;
using test::Putfile;
using test::Shell;

class Stdio : public ::testing::Test {
 protected:
  void SetUp() override {
    Putfile(dir.File("data.bin"), test::Randomtext(150000, 8));  // two pages uncompressed
    Putfile(dir.File("notes.txt"), "a note kept on paper\n");
  }
  test::Tempdir dir;
};

TEST_F(Stdio, pipeThroughPdfAndBackGivesTheSameBytes) {
  const auto r = Shell(dir, "cat data.bin | $CLI encode - --name piped.bin --compression 0 --ppi 300 --pdf - | "
                            "$CLI decode - -o - | cmp - data.bin && echo same");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "same\n");
  // The stored name is the one given; the report of every page is on stderr.
  EXPECT_NE(r.err.find("[piped.bin, page 2 of 2] saved as -"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 pages written into -"), std::string::npos) << r.err;
}

TEST_F(Stdio, multiPageTiffFromStandardInputIsReadPageByPage) {
  ASSERT_EQ(Shell(dir, "$CLI encode data.bin --compression 0 --ppi 300 -o page.bmp && "
                       "convert page_0001.bmp page_0002.bmp -compress lzw multi.tif")
                .status,
            0);
  fs::create_directory(dir.File("out"));
  const auto r = Shell(dir, "cat multi.tif | $CLI decode - -o out/ --json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Filetext(dir.File("out/data.bin")), Filetext(dir.File("data.bin")));
  EXPECT_NE(r.out.find("\"path\":\"- (page 2)\""), std::string::npos) << r.out;
  // A PDF of the same pages, piped in, restores the file to standard output.
  const auto pdf = Shell(dir, "$CLI encode data.bin --compression 0 --ppi 300 --pdf pages.pdf >/dev/null && "
                              "$CLI decode - -o - <pages.pdf | cmp - data.bin && echo same");
  EXPECT_EQ(pdf.out, "same\n") << pdf.err;
}

TEST_F(Stdio, misuseOfTheDashIsRefused) {
  struct t_case {
    const char* script;
    int status;
    const char* message;
  };
  const t_case cases[] = {
      {"cat notes.txt | $CLI encode -", 2, "standard input needs --name NAME"},
      {"cat notes.txt | $CLI encode - --name a/b", 2, "--name takes a file name without '/'"},
      {"$CLI encode notes.txt -o -", 2, "use --pdf -"},
      {"$CLI encode notes.txt --pdf - --verify", 2, "--verify cannot read back"},
      {"$CLI decode - - <notes.txt", 2, "can be read only once"},
      {"$CLI encode - --name empty.txt </dev/null", 1, "standard input: nothing to read"},
      {"$CLI decode - </dev/null", 1, "standard input: nothing to read"},
      {"$CLI decode - <notes.txt", 1, "no file found on the pages"},
  };
  for (const t_case& c : cases) {
    const auto r = Shell(dir, c.script);
    EXPECT_EQ(r.status, c.status) << c.script << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << ": " << r.err;
  }
}

// Standard output takes one restored file: a second one on the pages is
// refused by name, and the first arrives whole.
TEST_F(Stdio, standardOutputTakesOneFileOnly) {
  const auto r = Shell(dir, "$CLI encode notes.txt -o a.bmp && cp notes.txt other.txt && echo more >>other.txt && "
                            "$CLI encode other.txt -o b.bmp && $CLI decode a.bmp b.bmp -o - >got.txt");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(Filetext(dir.File("got.txt")), "a note kept on paper\n");
  EXPECT_NE(r.err.find("other.txt: not saved: Unable to create file: standard output takes one file only"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace gs
