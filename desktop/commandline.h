#pragma once
// The options of the glyphsafe program, read before anything needs a display:
// --help and --version answer at once, a wrong option is a usage error.

#include <cstdio>
#include <string>
#include <vector>

namespace gs {

struct t_commandline {
  bool help = false, version = false, headless = false, control = false;
  std::vector<std::string> files;  // files to queue, in order
  std::string error;               // a usage error; empty when the line is good
};

/// Reads argv[1..]: the program's options (--help, -h, --version, --headless,
/// --control[=NAME], --pipe[=]NAME, --control-file[=]PATH), Qt's own
/// (-platform NAME, -style NAME, ...), "--" and files. An unknown option,
/// an option without its value and --headless without --control are
/// errors.
t_commandline Parsecommandline(int argc, const char* const* argv);

/// The help text: both ways of running, every option, the scan formats, the
/// environment variables and the exit status.
void Programusage(std::FILE* out);

}  // namespace gs
