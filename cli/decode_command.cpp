#include <cstdio>

#include "cli/commands.h"

namespace gs::cli {

int Rundecode(int, char**) {
  std::fprintf(stderr, "glyphsafe-cli: decode is not available in this build\n");
  return 1;
}

}  // namespace gs::cli
