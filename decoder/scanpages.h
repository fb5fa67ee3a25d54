#pragma once
// The pages of a scan file waiting for the decoder.
//
// The decoder reads one page at a time. A file of several pages (TIFF, PDF)
// starts its first page at once; the others wait here, in order, and the
// caller that drives the decoder starts each one when the decoder is idle
// again (Decodenextscanpage). Opening another file, or stopping, drops them.

#include <cstdint>
#include <string>

namespace gs {

/// Returned by Decodescanfile for a file that the bitmap reader reads.
inline constexpr int SCAN_BITMAP = 1;

/// Reads the open file `fd` (a regular file of `length` bytes, offset 0) when
/// it is a scan in a format other than the bitmap, and starts decoding its
/// first page; `name` is the shown file name. Returns 0 when a page was
/// started, -1 after an error report ("Unable to read %s%s", "Unsupported
/// PNG image: %s%s", "TIFF image is truncated: %s%s", "PDF document has no
/// pages: %s%s", "Low memory", ...), SCAN_BITMAP without reading anything for
/// a file the bitmap reader takes. Later pages of the file wait. When the
/// first page fails, the later ones wait all the same.
int Decodescanfile(int fd, std::uint64_t length, const std::string& name);

/// True while pages of a multi-page file wait for the decoder.
bool Scanpagespending();

/// Converts the next waiting page and starts decoding it: 0 when it started,
/// -1 when none waits or after an error report for that page (which is then
/// skipped: the next call goes on with the page after it).
int Decodenextscanpage();

/// Drops the waiting pages.
void Dropscanpages();

/// The page of a scan file that was started last (1-based) and the number of
/// pages of that file; 1 of 1 for single-page files and bitmaps.
struct t_scanposition {
  int page = 1;
  int pages = 1;
};
t_scanposition Lastscanposition();

}  // namespace gs
