// glyphsafe --headless: the main loop with no window at all (no display
// needed), serving the control interface when --control asks for it.
#include "headless/headless.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "headless/quitsignals.h"
#include "app/mainloop.h"
#include "base/shellhooks.h"
#include "control/server.h"

namespace gs {

void Headlessusage(std::FILE* out) {
  std::fprintf(out,
               "Usage: glyphsafe --headless --control [--pipe=NAME] [--control-file=PATH]\n"
               "Runs Glyphsafe without a window and serves the JSON control interface on the\n"
               "Unix socket NAME (default GlyphsafeControl) in $XDG_RUNTIME_DIR, or in\n"
               "/tmp/glyphsafe-UID/ when that variable is not set. The discovery file\n"
               "Glyphsafe-control.json names the socket. SIGTERM or SIGINT end it cleanly.\n");
}

namespace {

// No one can answer a question: a password or file name that no preset gives
// counts as a cancelled dialog.
void Installheadlesshooks() {
  t_shellhooks& hooks = Shellhooks();
  hooks.askpassword = [](bool, char*) { return 1; };
  hooks.askoutfile = [](const char*, char*) { return 1; };
}

}  // namespace

int Headlessmain(int argc, char** argv, const Headlesshost& host) {
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Headlessusage(stdout);
      return 0;
    }
  }
  try {
    ::signal(SIGPIPE, SIG_IGN);
    Quitsignals quitsignals;
    Controlparsecommandline(argc, argv);
    Installheadlesshooks();
    const auto run = [] {
      t_lifecycle lifecycle = Defaultlifecycle();
      lifecycle.started = [] { return Controlisenabled() && Startcontrolserver() != 0 ? 1 : 0; };
      lifecycle.mark = Controldebugmark;
      const int code = Runapplication(lifecycle);
      Stopcontrolserver();
      return code;
    };
    return host ? host(run) : run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glyphsafe: internal error: %s\n", e.what());
    return 1;
  }
}

}  // namespace gs
