#pragma once
// A page of a scan in one of the common image formats, converted to the
// decoder's grey image, and what every format's reader shares: the size
// limits, the grey level of a colour pixel and the growing row store.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "decoder/scanfiles/greypixels.h"

namespace gs {

/// Why a reader refused a page.
enum class t_scanerror {
  none,
  unsupported,  // not a picture of this format the decoder reads, or outside the size limits
  truncated,    // the data ends before the picture does
  nopages,      // a document without a single page
  nomemory,
  toocomplex,   // a drawn page beyond the time or the content a page may take
  blank,        // a page on which nothing, or only text, is drawn
  nomodule,     // the readers' module cannot be loaded (Scanmodule says why)
  interrupted,  // Interruptscanreading ended the reading
};

/// One grey page: width x height bytes, 0 black, 255 white, no padding,
/// row 0 the bottom row of the picture (the bitmap's row order).
struct t_scanpage {
  t_greypixels grey;
  int width = 0;
  int height = 0;
  int rows = 0;  // rows stored so far while a reader fills the page
};

/// Pixels of an A3 sheet (297 x 420 mm) at 1200 pixels per inch: more than
/// any real scan of a page, well short of what a file may declare.
inline constexpr std::uint64_t SCAN_MAXPIXELS = std::uint64_t{14032} * 19843;

/// The largest grey image a scan in a format other than the bitmap may
/// give, in bytes (SCAN_MAXPIXELS by default); lowered by the fuzz targets.
extern std::uint64_t maxscanbytes;

/// Runs task(i, worker) for i = 0 .. n - 1 on the program's workers (the
/// caller's thread takes part), or all on the calling thread when none are
/// set; returns when all have finished.
using t_scantask = std::function<void(int index, int worker)>;
void Runscantasks(int n, const t_scantask& task);
/// Sets the workers that Runscantasks uses (null: none).
void Setscanworkers(void (*run)(int n, const t_scantask& task));

/// True when a picture of `width` x `height` pixels lies inside the bitmap
/// limits (128..32768 per axis) and maxscanbytes.
bool Acceptscansize(std::int64_t width, std::int64_t height);

/// Grey of a colour pixel, as for 24-bit bitmaps.
inline std::uint8_t Greyofrgb(unsigned r, unsigned g, unsigned b) { return static_cast<std::uint8_t>((r + g + b) / 3); }

/// Asks the system for huge pages under `image` where it gives them on
/// request: a fault for every 2 MiB as the image is filled instead of one
/// for every 4 KiB. Returns the whole pages of memory inside `image`.
std::span<std::uint8_t> Askhugepages(std::span<std::uint8_t> image);

/// Readies `page` for `width` x `height` pixels given top row first. The
/// memory is reserved, not written: the system gives it as rows are stored
/// (in huge pages where it can), so a file that declares a huge picture and
/// ends early costs only about what it holds. Throws std::bad_alloc when the
/// reservation fails.
void Beginscanpage(t_scanpage& page, int width, int height);

/// Room for the next row from the top (width bytes), in its place in the
/// bitmap's row order (bottom row first), or null once all rows are stored.
std::uint8_t* Nextscanrow(t_scanpage& page);

/// Room for row `fromtop` (0 = the top row), for readers that fill rows out
/// of order; they count them in `rows` themselves.
std::uint8_t* Scanrow(t_scanpage& page, int fromtop);

/// True when every row was stored.
bool Endscanpage(t_scanpage& page);

}  // namespace gs
