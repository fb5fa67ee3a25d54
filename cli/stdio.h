#pragma once
// Standard input and output as the "-" of the command line: a scan or a file
// piped in, a PDF or a restored file piped out.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/uniquefd.h"

namespace gs::cli {

/// The name that stands for standard input or output.
inline constexpr const char* STDIO_NAME = "-";

/// All of standard input, held in an unnamed file in memory, so that it can
/// be read by path like any file and nothing of it lands on a disk.
struct t_stdinfile {
  Uniquefd fd;
  std::string path;  // "/proc/self/fd/N", empty until read
};

/// Reads standard input to its end into `in`. Returns 0, or -1 with `error`
/// set ("standard input: REASON"); an empty input is an error too.
int Readstdin(t_stdinfile& in, std::string& error);

/// Writes `content` whole to standard output. Returns 0 or an errno value.
int Writestdout(std::span<const std::uint8_t> content);

/// A saverestored hook that writes the first restored file to standard
/// output and refuses every later one ("Unable to create file: standard
/// output takes one file only").
std::function<int(const char*, std::span<const std::uint8_t>, std::uint64_t, int, std::string&)> Stdoutsaver();

}  // namespace gs::cli
