#include "scanner/bindnow.h"

#include <unistd.h>

#include <cstdlib>

namespace gs {

void Bindsymbolsatload(char** argv) {
  const char* now = std::getenv("LD_BIND_NOW");
  if (now != nullptr && now[0] != '\0') return;
  if (::setenv("LD_BIND_NOW", "1", 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again: run on with lazy binding.
  ::unsetenv("LD_BIND_NOW");
}

}  // namespace gs
