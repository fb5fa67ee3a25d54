// A bitmap file as the fuzzer makes it: read from a real file descriptor
// through the same path as a file the user opens, then decoded to the end.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "base/uniquefd.h"
#include "decoder/bitmapinput.h"
#include "tests/fuzz/fuzzpage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gs::Uniquefd fd(::memfd_create("bitmap", MFD_CLOEXEC));
  if (!fd.Valid()) return 0;
  if (size > 0 && ::write(fd.Get(), data, size) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd.Get());
  if (gs::Decodebitmap(path) == 0) gs::fuzz::Runpage();
  // The same bytes as a scanner picture, the file header left out.
  if (size > 14 && gs::ProcessDIB(std::span<const std::uint8_t>(data + 14, size - 14), 0) == 0) gs::fuzz::Runpage();
  gs::Freeprocdata(gs::procdata);
  return 0;
}
