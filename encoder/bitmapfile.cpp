/*
 * Turns a grey page into a bitmap file: the header is laid out in memory byte by byte, then header
 * and pixels go through an Outputfile, which gives the file its name on Commit. The functions for
 * page and cover names only build strings and share one helper.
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
#include "encoder/outputfile.h"

namespace gs {
namespace {

// memcpy allows any alignment, which matters because the fields after the two letters are not
// aligned. T sets the width of the field, so constants need it spelled out.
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
  // A negative size counts as 0, and the product is made in 64 bits before the size field takes
  // 32: a page of 4 x 2 gives 1078 + 8 = 1086.
  const std::uint64_t pixels = static_cast<std::uint64_t>(bmi.width > 0 ? bmi.width : 0) *
                               static_cast<std::uint64_t>(bmi.height > 0 ? bmi.height : 0);
  std::uint8_t* p = h.data();
  *p++ = 'B';
  *p++ = 'M';
  p = Put<std::uint32_t>(p, static_cast<std::uint32_t>(BMP_HEADER_BYTES + pixels));
  p = Put<std::uint16_t>(p, 0);
  p = Put<std::uint16_t>(p, 0);
  p = Put<std::uint32_t>(p, BMP_HEADER_BYTES);
  // From here on the member types in t_bitmapinfo set the field widths; changing one would shift
  // all that follows.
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

t_bitmapwritten Writebitmapfile(const char* path, const t_bitmapinfo& bmi, std::span<const std::uint8_t> pixels,
                                bool replace) {
  // Checked before anything is opened, so a call with a bad size touches no file.
  if (path == nullptr || bmi.width <= 0 || bmi.height <= 0 ||
      pixels.size() != static_cast<std::size_t>(bmi.width) * static_cast<std::size_t>(bmi.height)) {
    return {Outputresult::cannotwrite, EINVAL};
  }
  Outputfile out;
  if (const Outputresult r = out.Open(path, replace); r != Outputresult::ok) return {r, out.Error()};
  const auto header = Bitmapheaderbytes(bmi);
  // Cleared so that a failed write reports its own error and not one left from an earlier call.
  errno = 0;
  if (!Writefull(out.Fd(), header) || !Writefull(out.Fd(), pixels)) return {Outputresult::cannotwrite, errno};
  const Outputresult r = out.Commit();
  return {r, out.Error()};
}

namespace {

// `pattern` with `insert` before its extension, or with ".bmp" appended.
std::string Insertbeforeextension(const char* pattern, std::string_view insert) {
  const std::string_view path = pattern != nullptr ? pattern : "";
  const std::size_t slash = path.rfind('/');
  const std::size_t namestart = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  // A dot in a folder name or at the start of the file name is no extension: "out.d/page" and
  // ".name" both get the insert at their end and then ".bmp".
  if (dot == std::string_view::npos || dot <= namestart) dot = path.size();
  const std::string_view ext = dot < path.size() ? path.substr(dot) : std::string_view(".bmp");
  std::string name(path.substr(0, dot));
  name += insert;
  name += ext;
  return name;
}

}  // namespace

std::string Pagefilename(const char* pattern, int page, int npages) {
  char number[16] = "";
  // Page 0 of 3 for "out.bmp" becomes "out_0001.bmp"; with a single page the number stays empty.
  if (npages > 1) std::snprintf(number, sizeof number, "_%04i", page + 1);
  return Insertbeforeextension(pattern, number);
}

// In ASCII "-" comes before "." and "_", so "out-0000-cover.bmp" sorts before "out.bmp" and
// "out_0001.bmp".
std::string Coverfilename(const char* pattern) { return Insertbeforeextension(pattern, "-0000-cover"); }

}  // namespace gs
