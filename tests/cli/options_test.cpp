// Options a terminal user meets: -q, -v, -V, the raster said and warned
// about, and completion scripts that name every option the help lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <set>

#include "clishell.h"

namespace gs {
namespace {

using test::Filetext;
using test::Putfile;
using test::Shell;

// The tests here run the program through Shell and compare its exit status, standard output and
// standard error with fixed expectations. Helpoptions collects the option names out of a command's
// help, and the completion test looks each one up in the bash and zsh scripts of the build folder,
// so an option listed in the help but absent from a script fails. The other tests encode small
// files and decode the pages they just made, so their commands depend on order.
const std::string COMPLETION_DIR = std::string(GS_BINARY_DIR) + "/cli/completion/";

std::set<std::string> Helpoptions(const test::Tempdir& dir, const std::string& command) {
  const std::string help = Shell(dir, "$CLI " + command + " --help").out;
  // Every "--word" and "-x" that stands alone (after a blank, comma or
  // bracket, before one or '='), as the help shows options.
  std::set<std::string> names;
  // A dash inside a word, as in "two-sided", has a letter before it and so starts no option.
  const auto starts = [](char c) { return c == ' ' || c == '\n' || c == ',' || c == '(' || c == '['; };
  const auto ends = [](char c) { return c == ' ' || c == '\n' || c == ',' || c == '=' || c == ')' || c == ']'; };
  for (std::size_t i = 0; i + 1 < help.size(); i++) {
    if (help[i] != '-' || (i > 0 && !starts(help[i - 1]))) continue;
    std::size_t j = i + 1;
    if (help[j] == '-') j++;
    // The first letter of the name: two past i after a double dash, one past i after a single one.
    const std::size_t word = j;
    while (j < help.size() && (std::isalpha(static_cast<unsigned char>(help[j])) != 0 || help[j] == '-')) j++;
    const bool longname = word == i + 2;
    // Skips a bare dash, a single dash with several letters, a trailing dash and a name that runs
    // into another character. "--dpi=200" stops at '=' and counts as --dpi; "-ov" is dropped
    // because j is word + 2.
    if (j == word || (!longname && j != word + 1) || help[j - 1] == '-' || (j < help.size() && !ends(help[j])))
      continue;
    names.insert(help.substr(i, j - i));
    // Goes on from the delimiter, which the next round can still look back at: in "-q,--quiet" the
    // comma ends the first name and introduces the second.
    i = j;
  }
  return names;
}

TEST(Options, completionScriptsNameEveryOptionOfTheHelp) {
  test::Tempdir dir;
  const std::string bash = Filetext(COMPLETION_DIR + "glyphsafe-cli");
  const std::string zsh = Filetext(COMPLETION_DIR + "_glyphsafe-cli");
  ASSERT_FALSE(bash.empty());
  ASSERT_FALSE(zsh.empty());
  EXPECT_EQ(bash, Shell(dir, "$CLI --completion bash").out);
  for (const char* command : {"encode", "decode"}) {
    const auto names = Helpoptions(dir, command);
    // Without this, a help text that yields no names would let the loop below pass with nothing
    // checked.
    EXPECT_GT(names.size(), 10u) << command;
    for (const std::string& n : names) {
      // The blank after the name keeps a longer option with the same beginning from counting as a
      // match.
      const bool inbash = bash.find(" " + n + " ") != std::string::npos || bash.find("\"" + n + " ") != std::string::npos;
      EXPECT_TRUE(inbash) << command << " " << n;
      EXPECT_NE(zsh.find("'" + n), std::string::npos) << command << " " << n;
    }
  }
  // The script works in a real bash: options after a dash, files elsewhere.
  Putfile(dir.File("scan.png"), "x");
  // Sets by hand what bash gives a completion function, the words and the index of the one being
  // typed, and prints the reply. A second candidate would show up on the same line.
  const auto r = Shell(dir,
                       "source " + COMPLETION_DIR + "glyphsafe-cli; "
                       "COMP_WORDS=(glyphsafe-cli decode --ov); COMP_CWORD=2; _glyphsafe_cli; echo ${COMPREPLY[@]}; "
                       "COMP_WORDS=(glyphsafe-cli encode --pdf sc); COMP_CWORD=3; _glyphsafe_cli; echo ${COMPREPLY[@]}; "
                       "COMP_WORDS=(glyphsafe-cli en); COMP_CWORD=1; _glyphsafe_cli; echo ${COMPREPLY[@]}");
  EXPECT_EQ(r.out, "--overwrite\nscan.png\nencode\n") << r.err;
  // zsh may not be installed; -n only parses the script, without running it.
  if (Shell(dir, "command -v zsh").status == 0) {
    EXPECT_EQ(Shell(dir, "zsh -n " + COMPLETION_DIR + "_glyphsafe-cli").status, 0);
  }
}

TEST(Options, quietVerboseAndTheRasterUsed) {
  test::Tempdir dir;
  Putfile(dir.File("notes.txt"), "kept on paper\n");
  struct t_case {
    const char* script;
    const char* out;  // expected standard output, or a part of it after '*'
    const char* err;  // a part of standard error, "" for none at all
  };
  // Rows run in order in one folder: the decode rows read the a.bmp that the third row wrote. A
  // dot takes a whole number of pixels, so 150 dpi at 300 ppi is a pitch of 2 and 200 at 600 a
  // pitch of 3, but 200 at 300 would need 1.5 and falls back to 150 with a warning, which -q
  // silences.
  const t_case cases[] = {
      {"$CLI -V", "*glyphsafe-cli 1.", ""},
      {"$CLI encode -V", "*glyphsafe-cli 1.", ""},
      {"$CLI encode notes.txt --ppi 300 -q -o a.bmp", "", ""},
      {"$CLI encode notes.txt --ppi 300 --dpi 150 -v -o b.bmp", "b.bmp\n",
       "150 dots per inch at 300 ppi (pitch 2 pixels"},
      {"$CLI encode notes.txt --ppi 300 --dpi 200 -q -o c.bmp", "", ""},
      {"$CLI encode notes.txt --ppi 300 --dpi 200 -o d.bmp", "d.bmp\n",
       "warning: --dpi 200 is not possible at 300 ppi (a dot pitch of whole pixels): the pages have 150 dots per inch"},
      {"$CLI encode notes.txt --ppi 600 --dpi 200 --json -o e.bmp", "*\"raster\":{\"dpi\":200,\"dpiy\":200,\"ppi\":600",
       "1 page written"},
      {"$CLI decode a.bmp -q -o q/", "", ""},
      {"$CLI decode a.bmp -v -o v/", "*a.bmp: Page processed",
       "notes.txt: 14 bytes, 1 of 1 blocks, 84 good, 0 bad"},
  };
  for (const t_case& c : cases) {
    const auto r = Shell(dir, c.script);
    EXPECT_EQ(r.status, 0) << c.script << ": " << r.err;
    if (c.out[0] == '*') {
      EXPECT_NE(r.out.find(c.out + 1), std::string::npos) << c.script << ": " << r.out;
    } else {
      EXPECT_EQ(r.out, c.out) << c.script;
    }
    // Searching for an empty string would succeed on any text, so "" is compared as a whole
    // instead.
    if (c.err[0] == '\0') {
      EXPECT_EQ(r.err, "") << c.script;
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << ": " << r.err;
    }
  }
  // The quiet decode printed nothing, so the file itself has to show that it worked.
  EXPECT_TRUE(std::filesystem::exists(dir.File("q/notes.txt")));
}

// On a terminal (a pseudo-terminal here) the bar names the page's file,
// says it was read, not acquired, and moves on while the page is decoded.
TEST(Options, progressBarNamesTheFileAndMoves) {
  test::Tempdir dir;
  Putfile(dir.File("data.bin"), test::Randomtext(60000, 2));
  ASSERT_EQ(Shell(dir, "$CLI encode data.bin --compression 0 --ppi 300 -o page.bmp -q").status, 0);
  if (Shell(dir, "command -v script").status != 0) GTEST_SKIP() << "no script(1) for a pseudo-terminal";
  // script(1) gives the program a terminal and copies what it shows to standard output; -e passes
  // on the program's exit status.
  const auto r = Shell(dir, "script -qec \"$CLI decode page.bmp -o bar/\" /dev/null");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("% page.bmp: read, 2012 x "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("TWAIN"), std::string::npos) << r.out;
  std::set<int> percents;
  for (std::size_t at = r.out.find("% page.bmp: "); at != std::string::npos; at = r.out.find("% page.bmp: ", at + 1)) {
    std::size_t from = at;
    while (from > 0 && std::isdigit(static_cast<unsigned char>(r.out[from - 1])) != 0) from--;
    // The digits just before the '%' are the number: "45% page.bmp: " gives 45. Where there are
    // none, stoi would throw, hence the test.
    if (from < at) percents.insert(std::stoi(r.out.substr(from, at - from)));
  }
  // The set drops repeated values, so a bar redrawn at the same percentage does not count as
  // moving.
  EXPECT_GE(percents.size(), 3u) << r.out;
}

}  // namespace
}  // namespace gs
