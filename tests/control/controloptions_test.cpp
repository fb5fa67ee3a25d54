// The control options of the command line: names, both value forms, the
// last one winning, values kept whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/server.h"

namespace gs {
namespace {

struct t_case {
  std::vector<const char*> args;
  bool enabled;
  std::string pipename;
  std::string ctlfile;
};

TEST(Controloptions, namesValuesAndTheLastOneWinning) {
  const std::string longname(300, 'n');
  const std::vector<t_case> cases = {
      {{}, false, DEFAULT_PIPENAME, ""},
      {{"--control"}, true, DEFAULT_PIPENAME, ""},
      {{"--control", "--pipe=abc"}, true, "abc", ""},
      {{"--pipe=abc"}, false, "abc", ""},
      {{"--control=first", "--pipe", "second"}, true, "second", ""},
      {{"--pipe", "--control"}, false, "--control", ""},  // a value, not an option
      {{"--control-file", "/t/c.json", "--control"}, true, DEFAULT_PIPENAME, "/t/c.json"},
      {{"--control-file=/a.json", "--control-file=/b.json"}, false, DEFAULT_PIPENAME, "/b.json"},
      {{"--CONTROL", "--controls", "file.bmp", "--pipe"}, false, DEFAULT_PIPENAME, ""},
      {{"--pipe=x", "--pipe="}, false, "", ""},
  };
  for (const t_case& c : cases) {
    std::vector<const char*> argv{"glyphsafe"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Controlparsecommandline(static_cast<int>(argv.size()), argv.data());
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(Controlisenabled(), c.enabled) << shown;
    EXPECT_EQ(Controlpipename(), c.pipename) << shown;
    EXPECT_EQ(Controlfilepath(), c.ctlfile) << shown;
  }
  // Too long for the socket address or a path buffer: kept whole, so that the
  // start refuses it instead of using a cut name.
  const std::string option = "--control=" + longname;
  const char* argv[] = {"glyphsafe", option.c_str()};
  Controlparsecommandline(2, argv);
  EXPECT_EQ(Controlpipename(), longname);
}

TEST(Controloptions, idleSecondsFromOneToADayElseTheDefault) {
  const struct {
    const char* option;
    int seconds;
  } cases[] = {
      {"--control-idle=1", 1},        {"--control-idle=86400", 86400}, {"--control-idle=0", DEFAULT_IDLE_SECONDS},
      {"--control-idle=-5", DEFAULT_IDLE_SECONDS}, {"--control-idle=90000", DEFAULT_IDLE_SECONDS},
      {"--control-idle=5s", DEFAULT_IDLE_SECONDS}, {"--control-idle=", DEFAULT_IDLE_SECONDS},
      {"--control", DEFAULT_IDLE_SECONDS},
  };
  for (const auto& c : cases) {
    const char* argv[] = {"glyphsafe", "--control-idle=7", c.option};
    Controlparsecommandline(3, argv);
    EXPECT_EQ(Controlidleseconds(), std::string_view(c.option) == "--control" ? 7 : c.seconds) << c.option;
  }
  const char* none[] = {"glyphsafe"};
  Controlparsecommandline(1, none);
  EXPECT_EQ(Controlidleseconds(), DEFAULT_IDLE_SECONDS);
}

}  // namespace
}  // namespace gs
