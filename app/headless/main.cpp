// glyphsafe: the program. With --headless it runs the main loop with no
// window at all (no display needed), serving the control interface when
// --control asks for it.

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/headless/quitsignals.h"
#include "app/mainloop.h"
#include "base/shellhooks.h"
#include "control/server.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: glyphsafe --headless --control [--pipe=NAME] [--control-file=PATH]\n"
               "Runs Glyphsafe without a window and serves the JSON control interface on the\n"
               "Unix socket NAME (default GlyphsafeControl) in $XDG_RUNTIME_DIR, or in\n"
               "/tmp/glyphsafe-UID/ when that variable is not set. The discovery file\n"
               "Glyphsafe-control.json names the socket. SIGTERM or SIGINT end it cleanly.\n");
}

// No one can answer a question: a password or file name that no preset gives
// counts as a cancelled dialog.
void Installheadlesshooks() {
  gs::t_shellhooks& hooks = gs::Shellhooks();
  hooks.askpassword = [](bool, char*) { return 1; };
  hooks.askoutfile = [](const char*, char*) { return 1; };
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--headless") == 0) headless = true;
  }
  if (!headless) {
    std::fprintf(stderr,
                 "glyphsafe: the desktop program is not built yet; run 'glyphsafe --headless --control' "
                 "for the control interface\n");
    return 2;
  }
  try {
    ::signal(SIGPIPE, SIG_IGN);
    gs::Quitsignals quitsignals;
    gs::Controlparsecommandline(argc, argv);
    Installheadlesshooks();
    gs::t_lifecycle lifecycle = gs::Defaultlifecycle();
    lifecycle.started = [] { return gs::Controlisenabled() && gs::Startcontrolserver() != 0 ? 1 : 0; };
    lifecycle.mark = gs::Controldebugmark;
    const int code = gs::Runapplication(lifecycle);
    gs::Stopcontrolserver();
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glyphsafe: internal error: %s\n", e.what());
    return 1;
  }
}
