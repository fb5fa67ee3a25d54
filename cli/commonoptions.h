#pragma once
// What both commands take and say alike: -h, -q, -v, -V and usage errors.

#include <cstdio>

#include "cli/terminal.h"

namespace gs::cli {

/// "glyphsafe-cli V.VV" on standard output.
void Printversion();

/// A usage error of `command` ("encode", "decode"): `fmt` with `arg` made
/// printable on stderr, and where the help is. Returns 2, the exit code.
int Usageerror(const char* command, const char* fmt, const char* arg);

/// The options every command shares: -h prints `usage`, -V the version (the
/// run ends there: 0), -q and -v set `verbosity` (parsing goes on: 1). -1
/// when `c` is none of them.
int Commonoption(int c, Verbosity& verbosity, void (*usage)(std::FILE*));

}  // namespace gs::cli
