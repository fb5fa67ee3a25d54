#include <cstdio>

#include "cli/commands.h"

namespace gs::cli {

int Runencode(int, char**) {
  std::fprintf(stderr, "glyphsafe-cli: encode is not available in this build\n");
  return 1;
}

}  // namespace gs::cli
