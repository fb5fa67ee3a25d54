/*
 * Saves a grey page as a bitmap file and builds the file names for a job's pages. The header is
 * laid out field by field in memory, then written ahead of the pixels through one descriptor. When
 * writing or closing fails, the partial file is removed if the path still leads directly to it.
 */
#include "encoder/bitmapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/fileio.h"
#include "base/uniquefd.h"

namespace gs {
namespace {

// The type of the value sets how many bytes the field takes; the returned position is where the
// next field starts.
template <typename T>
std::uint8_t* Put(std::uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof v);  // the file is little-endian, as is the host
  return at + sizeof v;
}

}  // namespace

t_bitmapinfo Greybitmapinfo(int width, int height) {
  t_bitmapinfo bmi;
  bmi.width = width;
  bmi.height = height;
  for (int i = 0; i < BMP_PALETTE_ENTRIES; i++) {
    const auto v = static_cast<std::uint8_t>(i);
    bmi.palette[i] = {v, v, v, 0};
  }
  return bmi;
}

std::array<std::uint8_t, BMP_HEADER_BYTES> Bitmapheaderbytes(const t_bitmapinfo& bmi) {
  std::array<std::uint8_t, BMP_HEADER_BYTES> h{};
  // Negative sizes count as 0, and both factors are widened first so the product cannot overflow
  // 32 bits.
  const std::uint64_t pixels = static_cast<std::uint64_t>(bmi.width > 0 ? bmi.width : 0) *
                               static_cast<std::uint64_t>(bmi.height > 0 ? bmi.height : 0);
  std::uint8_t* p = h.data();
  *p++ = 'B';
  *p++ = 'M';
  p = Put<std::uint32_t>(p, static_cast<std::uint32_t>(BMP_HEADER_BYTES + pixels));
  p = Put<std::uint16_t>(p, 0);
  p = Put<std::uint16_t>(p, 0);
  p = Put<std::uint32_t>(p, BMP_HEADER_BYTES);
  // Fields go in one at a time, in file order, so padding inside the struct never reaches the
  // file.
  p = Put(p, bmi.size);
  p = Put(p, bmi.width);
  p = Put(p, bmi.height);
  p = Put(p, bmi.planes);
  p = Put(p, bmi.bitcount);
  p = Put(p, bmi.compression);
  p = Put(p, bmi.sizeimage);
  p = Put(p, bmi.xpelspermeter);
  p = Put(p, bmi.ypelspermeter);
  p = Put(p, bmi.clrused);
  p = Put(p, bmi.clrimportant);
  for (const auto& entry : bmi.palette) {
    std::memcpy(p, entry.data(), entry.size());
    p += entry.size();
  }
  return h;
}

Bitmapwrite Writebitmapfile(const char* path, const t_bitmapinfo& bmi, std::span<const std::uint8_t> pixels) {
  // Checked before the open, which would already empty an existing file.
  if (path == nullptr || bmi.width <= 0 || bmi.height <= 0 ||
      pixels.size() != static_cast<std::size_t>(bmi.width) * static_cast<std::size_t>(bmi.height)) {
    return Bitmapwrite::cannotwrite;
  }
  // Non-blocking, so that a FIFO without a reader fails instead of stalling
  // the job; the writes themselves block as usual.
  Uniquefd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (!fd.Valid()) return Bitmapwrite::cannotcreate;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  struct stat st {};
  // Device and inode are noted from the open descriptor, to recognise the file again after a
  // failure.
  const bool regular = ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
  const auto header = Bitmapheaderbytes(bmi);
  const bool written = Writefull(fd.Get(), header) && Writefull(fd.Get(), pixels);
  // Close comes first in the test so that it runs even after a failed write; its own error also
  // counts as failure.
  if (fd.Close() == 0 && written) return Bitmapwrite::ok;
  // A page cut short must not lie there looking like a page. Only the file
  // written is removed: never a device, nor what a link pointed it at.
  struct stat now {};
  // lstat does not follow a link, so a link at the path shows its own inode and stays.
  if (regular && ::lstat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) ::unlink(path);
  return Bitmapwrite::cannotwrite;
}

std::string Pagefilename(const char* pattern, int page, int npages) {
  const std::string_view path = pattern != nullptr ? pattern : "";
  const std::size_t slash = path.rfind('/');
  const std::size_t namestart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // In "a.b/page" the last dot lies before the name, so the whole path is the stem and the result
  // ends in "page.bmp".
  if (dot == std::string_view::npos || dot <= namestart) dot = path.size();
  const std::string_view stem = path.substr(0, dot);
  const std::string_view ext = dot < path.size() ? path.substr(dot) : std::string_view(".bmp");
  std::string name(stem);
  if (npages > 1) {
    char number[16];
    // Four digits is a minimum: page 2 of several gives "_0003", page 9999 gives "_10000".
    std::snprintf(number, sizeof number, "_%04i", page + 1);
    name += number;
  }
  name += ext;
  return name;
}

}  // namespace gs
