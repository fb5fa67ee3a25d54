// glyphsafe-cli: encode files into dot pages and decode scans back, from a terminal.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/commonoptions.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/terminal.h"

namespace {

// The stream is a parameter because requested help belongs on stdout with status 0, while a
// missing command prints the same text to stderr with status 2.
void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: glyphsafe-cli COMMAND [OPTIONS]\n"
               "Keeps files on paper: encodes a file into pages of printed dots and\n"
               "decodes scans of such pages back into the same file.\n"
               "\n"
               "Commands:\n"
               "  encode FILE [-o OUT.bmp]      encode FILE into bitmap pages\n"
               "  decode PAGE... [-o DIR|FILE]  decode scanned pages and restore the files\n"
               "\n"
               "  glyphsafe-cli COMMAND --help   options of one command\n"
               "  -V, --version                  print the version\n"
               "  --completion bash|zsh          print the shell completion script\n"
               "\n"
               "Every command takes -q (--quiet: errors only) and -v (--verbose: the\n"
               "details too). A FILE or PAGE of - is standard input.\n"
               "\n"
               "Exit status: 0 ok, 1 failed, 2 usage error.\n");
}

}  // namespace

// Looks only at the first argument to choose what runs, so global options such as --version must
// come first. The commands' own return values become the exit status.
int main(int argc, char** argv) {
  try {
    // Must come before argv[1] is used: without arguments that pointer is null, and strcmp may not
    // be given null.
    if (argc < 2) {
      Usage(stderr);
      return 2;
    }
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0) {
      Usage(stdout);
      return 0;
    }
    if (std::strcmp(cmd, "--completion") == 0) {
      // A missing shell name yields an empty script as well, so it ends in the same usage error as
      // an empty result from Completionscript.
      const std::string script = argc > 2 ? gs::cli::Completionscript(argv[2]) : std::string();
      if (script.empty()) {
        std::fprintf(stderr, "glyphsafe-cli: --completion takes bash or zsh\n");
        return 2;
      }
      std::fputs(script.c_str(), stdout);
      return 0;
    }
    if (std::strcmp(cmd, "--version") == 0 || std::strcmp(cmd, "-V") == 0) {
      gs::cli::Printversion();
      return 0;
    }
    // Shifts the arguments by one so that the command sees its own name as argv[0]: "encode a.txt"
    // arrives with argc 2 and "a.txt" in argv[1].
    if (std::strcmp(cmd, "encode") == 0) return gs::cli::Runencode(argc - 1, argv + 1);
    if (std::strcmp(cmd, "decode") == 0) return gs::cli::Rundecode(argc - 1, argv + 1);
    std::fprintf(stderr, "glyphsafe-cli: unknown command '%s'\nTry 'glyphsafe-cli --help'.\n",
                 gs::cli::Printable(cmd).c_str());
    return 2;
  } catch (const std::exception& e) {
    // Exceptions derived from std::exception end here as status 1, keeping 2 for wrong usage.
    std::fprintf(stderr, "glyphsafe-cli: internal error: %s\n", e.what());
    return 1;
  }
}
