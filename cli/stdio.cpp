/*
 * Lets "-" stand in for a file at both ends of a run. Readstdin drains the pipe into a memory file
 * and gives it a path; Stdoutsaver wraps Writestdout in a hook that remembers whether the output
 * was used.
 */
#include "cli/stdio.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/fileio.h"
#include "base/status.h"

namespace gs::cli {

int Readstdin(t_stdinfile& in, std::string& error) {
  in.fd.Reset(::memfd_create("glyphsafe-stdin", MFD_CLOEXEC));
  if (!in.fd.Valid()) {
    error = std::string("standard input: ") + std::strerror(errno);
    return -1;
  }
  std::vector<std::uint8_t> chunk(1 << 20);
  std::uint64_t total = 0;
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    // A signal interrupted the read before any data came, so it is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = std::string("standard input: ") + std::strerror(errno);
      return -1;
    }
    if (got == 0) break;
    if (!Writefull(in.fd.Get(), std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)))) {
      // Falls back to ENOSPC when the failed write left errno at 0, so the message has a reason.
      error = std::string("standard input: ") + std::strerror(errno != 0 ? errno : ENOSPC);
      return -1;
    }
    total += static_cast<std::uint64_t>(got);
  }
  if (total == 0) {
    error = "standard input: nothing to read";
    return -1;
  }
  // Opening this path reads from the start, whereas in.fd itself now stands at the end.
  in.path = "/proc/self/fd/" + std::to_string(in.fd.Get());
  return 0;
}

int Writestdout(std::span<const std::uint8_t> content) {
  // Cleared first so that an older error is not reported as this write's reason.
  errno = 0;
  if (!Writefull(STDOUT_FILENO, content)) return errno != 0 ? errno : EIO;
  return 0;
}

std::function<int(const char*, std::span<const std::uint8_t>, std::uint64_t, int, std::string&)> Stdoutsaver() {
  // The flag lives in the closure, hence mutable; a copy of the hook carries its own flag.
  return [taken = false](const char*, std::span<const std::uint8_t> content, std::uint64_t, int,
                         std::string& savedas) mutable {
    if (taken) {
      Reporterror("Unable to create file: standard output takes one file only (give -o a folder)");
      return -1;
    }
    // Set before writing, so a failed write also uses up the output: part of the content may
    // already have gone out.
    taken = true;
    if (const int e = Writestdout(content); e != 0) {
      Reporterror((std::string("I/O error: standard output: ") + std::strerror(e)).c_str());
      return -1;
    }
    savedas = STDIO_NAME;
    return 0;
  };
}

}  // namespace gs::cli
