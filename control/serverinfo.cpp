#include "control/serverinfo.h"

#include <cstdlib>

namespace gs {

// Stand-ins until the server reports where it listens.
const char* Controlbuildid() { return "glyphsafe-1.10-ctl-00000000a"; }

std::string Controlsocketpath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string(runtime != nullptr ? runtime : "/tmp") + "/GlyphsafeControl";
}

std::string Controldiscoveryfile() { return "Glyphsafe-control.json"; }

}  // namespace gs
