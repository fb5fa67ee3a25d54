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

struct t_procdata;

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

/// Drops the waiting pages, and lets go of a page being read.
void Dropscanpages();

/// With `apart`, Decodescanfile and Decodenextscanpage read a page (of a
/// format other than the bitmap) on a thread of their own and return at
/// once: the job waits in STEP_READPAGE, and what the reading reports it
/// reports when the job takes the page. So the caller's thread (the main
/// loop) stays free while a page is decoded from its format, and a stop
/// ends a PDF page being drawn. Off by default: the page is read, and its
/// failure reported, before they return.
void Readscanpagesapart(bool apart);

/// The job's STEP_READPAGE: when its page has been read (waiting a moment
/// for it), starts decoding it and returns true (the job is at step 1);
/// otherwise false, with the job still waiting, or ended (step 0) after
/// the page's error report.
bool Takereadpage(t_procdata& pd);

/// Waits for the threads of pages let go while being read: before the
/// program ends.
void Finishscanreads();

/// The page of a scan file that was started last (1-based) and the number of
/// pages of that file; 1 of 1 for single-page files and bitmaps.
struct t_scanposition {
  int page = 1;
  int pages = 1;
};
t_scanposition Lastscanposition();

}  // namespace gs
