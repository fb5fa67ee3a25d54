/*
 * Checks that settings survive a save and a load, and that a missing, damaged or hand-edited file
 * still leaves usable values. The settings are process-wide globals, so the tests set them, call
 * Savesettings or Loadsettings on a file in a temporary folder, and compare the globals or the raw
 * text. Margins take a detour: saving reads them from pagesetup, loading puts them in the globals.
 * The fixture resets both around each test, since a leftover value could pass for a loaded one.
 */
#include "app/settingsfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../encoder/jobfixture.h"
#include "base/settings.h"
#include "encoder/pagesetup.h"

namespace gs {
namespace {

// A file that cannot be opened gives an empty string, so a search for a line in it fails in the
// calling test.
std::string Text(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is complete before the next load.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class SettingsfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Defaultsettings();
    Closeprintsettings();
    path = dir.File("glyphsafe.ini");
  }
  void TearDown() override {
    Defaultsettings();
    Closeprintsettings();
  }
  test::Tempdir dir;
  std::string path;
};

TEST_F(SettingsfileTest, missingFile_givesDefaults) {
  // Values other than the defaults, so that the defaults found below must have been set by
  // Loadsettings.
  dpi = 1;
  redundancy = 9;
  Copytext(infile, sizeof infile, "x");
  Loadsettings(dir.File("none.ini"));
  // The two arrays go by position. std::equal reads as many elements of actual as expected has, so
  // a new setting must be added to both.
  const int expected[] = {200, 70, 9, 5, 1, 0, 1, 1, 0, 0, 0, 1000, 400, 400, 500};
  const int actual[] = {dpi,         dotpercent, compression, redundancy, printheader,
                        printborder, autosave,   bestquality, encryption, opentext,
                        marginunits, marginleft, marginright, margintop,  marginbottom};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(actual)));
  EXPECT_STREQ(infile, "");
}

TEST_F(SettingsfileTest, saveThenLoad_keepsEveryKeyAndTakesMarginsFromPageSetup) {
  // The values set here differ from the defaults, so a key that is not saved or not loaded shows
  // up.
  dpi = 150;
  dotpercent = 50;
  compression = 3;
  redundancy = 8;
  printheader = 0;
  printborder = 1;
  autosave = 0;
  bestquality = 0;
  encryption = 1;
  opentext = 1;
  Copytext(infile, sizeof infile, "/home/u/report.pdf");
  Copytext(outbmp, sizeof outbmp, "/tmp/out page.bmp");
  Copytext(password, sizeof password, "topsecret");
  marginunits = 1;
  marginleft = 1;  // the globals are stale: the record holds what the user chose
  pagesetup.initialized = true;
  // This unit is stored as 2, the value found in the file and after loading.
  pagesetup.units = Marginunit::hundredthsmm;
  pagesetup.left = 2000;
  pagesetup.right = 1500;
  pagesetup.top = 1000;
  pagesetup.bottom = 900;
  ASSERT_EQ(Savesettings(path), 0);
  const std::string text = Text(path);
  EXPECT_NE(text.find("[Settings]\n"), std::string::npos);
  // The line feed belongs to the text searched for: without it, Raster=150 would also match
  // Raster=1500.
  for (const char* line : {"Infile=/home/u/report.pdf\n", "Outbmp=/tmp/out page.bmp\n", "Raster=150\n", "Dot size=50\n",
                           "Compression=3\n", "Redundancy=8\n", "Header and footer=0\n", "Border=1\n", "Autosave=0\n",
                           "Best quality=0\n", "Encryption=1\n", "Open password=1\n", "Margin units=2\n",
                           "Margin left=2000\n", "Margin right=1500\n", "Margin top=1000\n", "Margin bottom=900\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("topsecret"), std::string::npos);  // no password is ever stored
  // Clears the saved values out of memory, so that those checked next come from the file.
  Defaultsettings();
  Loadsettings(path);
  EXPECT_EQ(dpi, 150);
  EXPECT_EQ(redundancy, 8);
  EXPECT_EQ(opentext, 1);
  EXPECT_EQ(marginunits, 2);
  EXPECT_EQ(marginleft, 2000);
  EXPECT_EQ(marginbottom, 900);
  EXPECT_STREQ(outbmp, "/tmp/out page.bmp");
}

TEST_F(SettingsfileTest, pageSetupWithoutUnit_leavesTheFilesMarginsAlone) {
  // Holds a comment, another section and an unknown key, which saving has to carry over as they
  // are.
  Write(path, "; mine\n[Other]\nRaster=1\n[Settings]\nMargin units=1\nMargin left=1234\nExtra=yes\n");
  Loadsettings(path);
  EXPECT_EQ(marginleft, 1234);
  pagesetup.units = Marginunit::none;
  ASSERT_EQ(Savesettings(path), 0);
  // Only the global loses its unit; the file keeps Margin units=1 and the margin that goes with
  // it.
  EXPECT_EQ(marginunits, 0);
  const std::string text = Text(path);
  EXPECT_NE(text.find("Margin left=1234\n"), std::string::npos);
  EXPECT_NE(text.find("Margin units=1\n"), std::string::npos);
  EXPECT_NE(text.find("[Other]\nRaster=1\n"), std::string::npos);
  EXPECT_NE(text.find("Extra=yes\n"), std::string::npos);
  EXPECT_NE(text.find("; mine\n"), std::string::npos);
  Loadsettings(path);
  EXPECT_EQ(dpi, 200);  // the other section's key is not ours
}

TEST_F(SettingsfileTest, handEditedValues_areBroughtIntoRange) {
  // Zero often means the default while other values go to a limit: Dot size=0 gives 70, but 250
  // gives 100 and -4 gives 10. Redundancy=0 gives 5, while 1, 16 and -7 give 10. A number too
  // large for an int becomes INT_MAX, and margins are kept within 0 to 100000.
  struct {
    const char* line;
    int* setting;
    int expected;
  } cases[] = {
      {"Raster=0", &dpi, 200},
      {"Raster=-300", &dpi, 200},
      {"Raster=  600", &dpi, 600},
      {"Raster=99999999999999", &dpi, INT_MAX},
      {"Raster=abc", &dpi, 200},
      {"Dot size=0", &dotpercent, 70},
      {"Dot size=250", &dotpercent, 100},
      {"Dot size=-4", &dotpercent, 10},
      {"Compression=12", &compression, 9},
      {"Compression=-1", &compression, 9},
      {"Recovery pages=11", &recoverypages, -1},
      {"Recovery pages=-5", &recoverypages, -1},
      {"Recovery pages=3", &recoverypages, 3},
      {"Compression=0", &compression, 0},
      {"Redundancy=0", &redundancy, 5},
      {"Redundancy=1", &redundancy, 10},
      {"Redundancy=16", &redundancy, 10},
      {"Redundancy=-7", &redundancy, 10},
      {"Redundancy=2", &redundancy, 2},
      {"redundancy = 3 ", &redundancy, 3},
      {"Margin units=7", &marginunits, 0},
      {"Margin left=-5", &marginleft, 0},
      {"Margin top=2147483647", &margintop, 100000},
  };
  for (const auto& c : cases) {
    // The carriage returns check that files with Windows line ends are read too.
    Write(path, std::string("[Settings]\r\n") + c.line + "\r\n");
    // No reset is needed between cases, since a load gives defaults to the keys the file lacks.
    Loadsettings(path);
    EXPECT_EQ(*c.setting, c.expected) << c.line;
  }
}

TEST_F(SettingsfileTest, pathWithLineBreak_cannotAddKeys) {
  // Written unchanged, this path would put Raster=7 and Redundancy=1 on lines of their own, where
  // a load could take them for settings. It is cut at the line break instead.
  Copytext(infile, sizeof infile, "/tmp/a\nRaster=7\nRedundancy=1");
  ASSERT_EQ(Savesettings(path), 0);
  Loadsettings(path);
  EXPECT_STREQ(infile, "/tmp/a");
  EXPECT_EQ(dpi, 200);
  EXPECT_EQ(redundancy, 5);
}

TEST_F(SettingsfileTest, linkUnderTheTemporaryName_isNotWrittenThrough) {
  const std::string victim = dir.File("victim.txt");
  Write(victim, "keep me");
  // Opening this name for writing in the ordinary way would follow the link and overwrite
  // victim.txt. The save must succeed although the name is taken.
  ASSERT_EQ(::symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
  ASSERT_EQ(Savesettings(path), 0);
  EXPECT_EQ(Text(victim), "keep me");
  Loadsettings(path);
  EXPECT_EQ(dpi, 200);
}

TEST_F(SettingsfileTest, hugeOrStrangeFiles_loadBoundedDefaults) {
  Write(path, "[Settings]\nRaster=100\n" + std::string(2000000, 'x') + "\nRedundancy=3\n");
  Loadsettings(path);
  EXPECT_EQ(dpi, 100);
  EXPECT_EQ(redundancy, 5);           // beyond what is read
  Loadsettings(dir.Path().string());  // a folder
  EXPECT_EQ(dpi, 200);
  // The length is given because the text starts with null bytes, which would end it at once as a C
  // string. With 26 bytes the file ends in an open bracket without a line feed.
  Write(path, std::string("\0\0[Settings\nRaster=5=6\n=\n[\n", 26));
  Loadsettings(path);
  EXPECT_EQ(dpi, 200);
}

TEST_F(SettingsfileTest, location_inTheUserConfigFolderOnly) {
  struct t_env {
    std::string name, saved;
    // Tells a variable that was unset from one that was empty, so that it can be put back exactly.
    bool had;
  } env[] = {{"XDG_CONFIG_HOME", "", false}, {"HOME", "", false}};
  for (t_env& e : env) {
    const char* v = std::getenv(e.name.c_str());
    e.had = v != nullptr;
    e.saved = v != nullptr ? v : "";
  }
  const struct {
    const char* xdg;  // null: unset
    const char* home;
    std::string want;
  } cases[] = {
      {"/x/conf", "/home/u", "/x/conf/glyphsafe/glyphsafe.ini"},
      {nullptr, "/home/u", "/home/u/.config/glyphsafe/glyphsafe.ini"},
      {"relative", "/home/u", "/home/u/.config/glyphsafe/glyphsafe.ini"},  // not absolute: ignored
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(Settingsfilepath(), c.want) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
  // Neither this folder nor the one below it exists yet.
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  const std::string file = Settingsfilepath();
  dpi = 123;
  ASSERT_EQ(Savesettings(file), 0);  // creates the folder
  Loadsettings(file);
  // A load that found no file would have set dpi to 200, so 123 proves that the file was written
  // and read.
  EXPECT_EQ(dpi, 123);
  EXPECT_EQ(file, dir.File("config") + "/glyphsafe/glyphsafe.ini");
  for (const t_env& e : env) e.had ? setenv(e.name.c_str(), e.saved.c_str(), 1) : unsetenv(e.name.c_str());
}

}  // namespace
}  // namespace gs
