// Choosing the path of a restored file: auto-save folder or file, the
// front end's question, and names from paper made safe.

#include "fileproc/selectoutfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/settings.h"
#include "base/shellhooks.h"

namespace gs {
namespace {

namespace fs = std::filesystem;

class Selectoutfiletest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gs-select-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    gs_auto_outfile[0] = '\0';
    outfile[0] = '\0';
    Shellhooks() = t_shellhooks{};
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(Selectoutfiletest, autoSavePathIsAFolderOrTheFileItself) {
  const std::string d = dir_.string();
  struct Case {
    std::string autopath;
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {d, "a.txt", d + "/a.txt"},                    // existing folder
      {d + "/", "a.txt", d + "/a.txt"},              // ends with a slash
      {d + "/new/", "", d + "/new/decoded.bin"},     // not yet there, but meant as a folder
      {d + "/a.bin", "whatever.txt", d + "/a.bin"},  // a file name: used as it stands
      {d + "/", "../../etc/passwd", d + "/___.._etc_passwd"},
  };
  for (const Case& c : cases) {
    Copytext(gs_auto_outfile, sizeof gs_auto_outfile, c.autopath.c_str());
    ASSERT_EQ(Selectoutfile(c.name), 0);
    EXPECT_EQ(std::string(outfile), c.expected) << c.autopath << " " << c.name;
  }
}

TEST_F(Selectoutfiletest, withoutAutoSavePathTheFrontEndIsAskedWithAProposal) {
  Copytext(outfile, sizeof outfile, "/x/old.doc");
  std::string proposed, asked;
  Shellhooks().askoutfile = [&](const char* name, char* out) {
    asked = name;
    proposed = out;
    Copytext(out, PATH_BYTES, "/chosen/file.txt");
    return 0;
  };
  ASSERT_EQ(Selectoutfile("new.txt"), 0);
  EXPECT_EQ(asked, "new.txt");
  EXPECT_EQ(proposed, "/x/new.txt");
  EXPECT_EQ(std::string(outfile), "/chosen/file.txt");

  Shellhooks().askoutfile = [](const char*, char*) { return 1; };
  EXPECT_EQ(Selectoutfile("/abs/evil"), -1);
  EXPECT_EQ(std::string(outfile), "/chosen/_abs_evil");
  Shellhooks().askoutfile = nullptr;
  EXPECT_EQ(Selectoutfile("n.txt"), -1) << "no front end to ask";
}

// Whoever chose the name says what becomes of a file already under it: the
// auto-save path was chosen by no one for this file, so nothing is replaced.
TEST_F(Selectoutfiletest, theChoiceSaysWhetherAFileThereMayBeReplaced) {
  Shellhooks().askoutfile = [](const char*, char* out) {
    Copytext(out, PATH_BYTES, "/chosen/file.txt");
    return 0;
  };
  for (const Existingfile asked : {Existingfile::refuse, Existingfile::replace, Existingfile::nextfree}) {
    Shellhooks().askoutfileexisting = asked;
    Existingfile existing{};
    gs_auto_outfile[0] = '\0';
    ASSERT_EQ(Selectoutfile("a.txt", &existing), 0);
    EXPECT_EQ(existing, asked);
    Copytext(gs_auto_outfile, sizeof gs_auto_outfile, (dir_.string() + "/").c_str());
    ASSERT_EQ(Selectoutfile("a.txt", &existing), 0);
    EXPECT_EQ(existing, Existingfile::nextfree);
  }
}

TEST(Safefilename, namesFromPaperCannotChooseADirectory) {
  struct Case {
    std::string stored;
    const char* safe;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"Mixed Case & spaces.TXT", "Mixed Case & spaces.TXT"},
      {"../x", "___x"},
      {"..hidden", "__hidden"},
      {".bashrc", "_bashrc"},
      {"._x", "__x"},
      {"...", "decoded.bin"},
      {".", "decoded.bin"},
      {"", "decoded.bin"},
      {"/", "_"},
      {std::string("tab\there\r"), "tab_here_"},
      {std::string("cut\0salt-and-vector", 19), "cut"},
      {std::string(40, 'n'), "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"},
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Safefilename(c.stored), c.safe) << c.stored;
}

}  // namespace
}  // namespace gs
