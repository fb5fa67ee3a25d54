// The bitmap reader alone, at full speed: a file the fuzzer makes is read and
// converted, then dropped before any search (the page targets cover that).

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "base/uniquefd.h"
#include "decoder/bitmapinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gs::Uniquefd fd(::memfd_create("bitmap", MFD_CLOEXEC));
  if (!fd.Valid()) return 0;
  if (size > 0 && ::write(fd.Get(), data, size) != static_cast<ssize_t>(size)) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd.Get());
  gs::Decodebitmap(path);
  if (size > 14) gs::ProcessDIB(std::span<const std::uint8_t>(data + 14, size - 14), 0);
  gs::Freeprocdata(gs::procdata);
  gs::procdata.step = 0;
  return 0;
}
