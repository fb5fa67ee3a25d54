// The control options of the command line.

#include <string_view>

#include "control/server.h"
#include "control/serverstate.h"

namespace gs {

// The state is built on the first call, so it does not depend on the initialisation order of other
// globals.
t_serverstate& Serverstate() {
  static t_serverstate state{false, DEFAULT_PIPENAME, {}, {}, false, {}};
  return state;
}

// Starts from the defaults on each call and reads left to right, so a later option overrides an
// earlier one. Unknown tokens are skipped. Giving a pipe name with "--pipe" does not enable the
// server; only the "--control" forms do.
void Controlparsecommandline(int argc, const char* const* argv) {
  t_serverstate& s = Serverstate();
  s.enabled = false;
  s.pipename = DEFAULT_PIPENAME;
  s.ctlfile.clear();
  for (int i = 1; i < argc; i++) {
    const std::string_view token = argv[i] != nullptr ? argv[i] : "";
    // A "--pipe" or "--control-file" at the very end has no value and is ignored.
    const bool hasnext = i + 1 < argc && argv[i + 1] != nullptr;
    if (token == "--control") {
      s.enabled = true;
    } else if (token.starts_with("--control=")) {
      s.enabled = true;
      s.pipename = token.substr(10);
    } else if (token.starts_with("--pipe=")) {
      s.pipename = token.substr(7);
    } else if (token == "--pipe" && hasnext) {
      s.pipename = argv[++i];
    } else if (token.starts_with("--control-file=")) {
      s.ctlfile = token.substr(15);
    } else if (token == "--control-file" && hasnext) {
      s.ctlfile = argv[++i];
    }
  }
}

bool Controlisenabled() { return Serverstate().enabled; }

const std::string& Controlpipename() { return Serverstate().pipename; }
const std::string& Controlsocketpath() { return Serverstate().socketpath; }
const std::string& Controlfilepath() { return Serverstate().ctlfile; }

}  // namespace gs
