// The control options of the command line.

#include <charconv>
#include <string_view>
#include <system_error>

#include "control/server.h"
#include "control/serverstate.h"

namespace gs {
namespace {

// Whole seconds from 1 to a day; anything else keeps the default.
int Idleseconds(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 86400) {
    return DEFAULT_IDLE_SECONDS;
  }
  return value;
}

}  // namespace

t_serverstate& Serverstate() {
  static t_serverstate state{false, DEFAULT_PIPENAME, {}, {}, false, {}, DEFAULT_IDLE_SECONDS};
  return state;
}

void Controlparsecommandline(int argc, const char* const* argv) {
  t_serverstate& s = Serverstate();
  s.enabled = false;
  s.pipename = DEFAULT_PIPENAME;
  s.ctlfile.clear();
  s.idleseconds = DEFAULT_IDLE_SECONDS;
  for (int i = 1; i < argc; i++) {
    const std::string_view token = argv[i] != nullptr ? argv[i] : "";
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
    } else if (token.starts_with("--control-idle=")) {
      s.idleseconds = Idleseconds(token.substr(15));
    }
  }
}

bool Controlisenabled() { return Serverstate().enabled; }

const std::string& Controlpipename() { return Serverstate().pipename; }
const std::string& Controlsocketpath() { return Serverstate().socketpath; }
const std::string& Controlfilepath() { return Serverstate().ctlfile; }
int Controlidleseconds() { return Serverstate().idleseconds; }

}  // namespace gs
