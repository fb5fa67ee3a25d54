#pragma once

#include <getopt.h>

#include <span>

namespace gs::cli {

/// `glyphsafe-cli encode ...`; argv[0] is "encode". Returns the exit code.
int Runencode(int argc, char** argv);
/// `glyphsafe-cli decode ...`; argv[0] is "decode". Returns the exit code.
int Rundecode(int argc, char** argv);

/// The long options of each command, as getopt_long takes them (the array
/// behind the span ends in the all-zero row); an option whose value is a
/// printable character has that short form too. Completion is made from these.
std::span<const option> Encodeoptions();
std::span<const option> Decodeoptions();

}  // namespace gs::cli
