#pragma once
// Scan files read ahead: the pages of a list of scan files (every page of a
// multi-page TIFF or PDF) are format-decoded into grey pages on threads of
// their own, in order, as many held at once as a bound in bytes allows,
// while the decoder reads the cells of earlier pages. The decoder's own page
// reading (Decodebitmap, Decodenextscanpage) takes a page from here when it
// was read ahead, and reads it itself otherwise; what it reports, and when,
// stays the same. Bitmaps are not read ahead: their reading is a copy.

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "decoder/scanfiles/scanformat.h"

namespace gs {

/// Bytes of grey pages read or being read ahead by default: five pages at
/// 600 ppi.
inline constexpr std::uint64_t SCANAHEAD_BYTES = std::uint64_t{192} << 20;
/// Threads that read ahead: at most half the worker threads, and this many.
inline constexpr int SCANAHEAD_READERS = 8;

/// Starts reading the pages of `paths` ahead, in this order, within about
/// `bytes` of pages in all: those read and not taken, those being read, and
/// those the decoder took and still holds (the last it took, and the one
/// before until it asks for the next page); always at least one page is
/// read, and no more pages read and not taken than there are threads
/// reading. So the process holds about `bytes` of pages at most, however
/// many a file has. Files that cannot be opened, or are bitmaps, are passed
/// over. Pages read ahead before are dropped.
void Readscansahead(const std::vector<std::string>& paths, std::uint64_t bytes = SCANAHEAD_BYTES);

/// Stops the threads and drops every page held.
void Stopreadingahead();

/// The document of the open file `st` when it is read ahead (same device,
/// inode, size and time of change), else null.
std::shared_ptr<t_scandocument> Scanaheaddocument(const struct stat& st, int& pages);

/// Page `index` of the document `doc` from Scanaheaddocument: true, with the
/// page (or the reader's failure) in `page` and `error`, when it was read or
/// is being read (this waits for it); false when it was not read ahead, and
/// the caller reads it. Pages of the document before it that were not taken
/// are dropped.
bool Takeaheadpage(const t_scandocument* doc, int index, t_scanpage& page, t_scanerror& error);

}  // namespace gs
