/*
 * Holds the version line, the usage error and the shared options, whose return value tells a
 * command to end, go on or try its own options.
 */
#include "cli/commonoptions.h"

namespace gs::cli {

// Version 1, minor 5 prints as 1.05.
void Printversion() { std::printf("glyphsafe-cli %d.%02d\n", GS_VERSION_MAJOR, GS_VERSION_MINOR); }

int Usageerror(const char* command, const char* fmt, const char* arg) {
  std::fprintf(stderr, "glyphsafe-cli %s: ", command);
  // fmt is itself the format, so it may hold one %s and no other conversion.
  std::fprintf(stderr, fmt, Printable(arg).c_str());
  std::fprintf(stderr, "\nTry 'glyphsafe-cli %s --help'.\n", command);
  return 2;
}

int Commonoption(int c, Verbosity& verbosity, void (*usage)(std::FILE*)) {
  switch (c) {
    case 'h':
      usage(stdout);
      return 0;
    case 'V':
      Printversion();
      return 0;
    case 'q':
      verbosity = Verbosity::quiet;
      return 1;
    case 'v':
      verbosity = Verbosity::verbose;
      return 1;
    default:
      return -1;
  }
}

}  // namespace gs::cli
