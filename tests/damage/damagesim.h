#pragma once
// The damage simulator: pages printed to bitmaps at 300 or 600 ppi, hurt the
// way real scans are hurt (ImageMagick), read back through the decoding job
// and the file slots. Every kind of damage is one row of Damagetable().

#include <cstdint>
#include <span>
#include <string>

namespace gs::test {

struct t_damage {
  const char* name;
  // convert options applied to each page. {0.3w} and {0.3h} stand for 0.3 x
  // the page's width and height in whole pixels, {2p} for 2 pixels at 300 ppi
  // (4 at 600 ppi, to a hundredth).
  const char* effect;
  // When not null, the damage covers more than one block of a group
  // outright: a second copy of the pages, damaged this way, is read too.
  const char* effect2;
  bool shortpage;  // a file of a few rows instead of a full page
  int jpeg;        // saved through JPEG at this quality, 0 = not
  int restores;    // the resolutions the file is restored at today: 1 = 300 ppi, 2 = 600 ppi
  // A device with a resolution of its own (a copier's scanner and printer),
  // 0 = the page's: the page is enlarged to it pixel for pixel (the ink on
  // the paper), `effect` works in its pixels ({2p} is still 2/300 inch), and
  // the result is scanned back at the page's resolution, each pixel the
  // average of the area it covers.
  int deviceppi = 0;
};

inline constexpr int AT300 = 1, AT600 = 2, BOTH = AT300 | AT600;
// In `restores` too: the row at 600 ppi takes long (ImageMagick on the large
// page, or a slow read) and is read by the damage table alone, not the tests;
// the same at 300 ppi, for a row that restores at neither.
inline constexpr int SLOW600 = 4, SLOW300 = 8;

/// Every damage the decoder must read through, one row each.
std::span<const t_damage> Damagetable();

struct t_damageresult {
  bool restored = false;   // the file came back byte for byte
  int pages = 0;           // damaged pages read
  int good = 0, bad = 0;   // good blocks (superblocks included), unreadable cells
  int recovered = 0;       // data blocks rebuilt from recovery blocks
  int wrong = 0;           // accepted blocks that differ from the printed ones
  int checked = 0;         // accepted blocks compared with the printed ones
  double mspage = 0;       // decoding time per page, milliseconds
  std::string error;       // what went wrong outside the decoder
  std::uint32_t capacity = 0;  // bytes a full page holds
};

/// Prints a file at `ppi`, damages its pages (and a second copy when the
/// row says so) in `workdir`, decodes them and compares every accepted block
/// and the restored file with what was printed. `convert` is the ImageMagick
/// program. The page pictures are kept in `workdir` for the next call.
t_damageresult Rundamage(const t_damage& d, int ppi, const std::string& workdir, const std::string& convert,
                         bool bestq);

/// A whole A4 sheet (margins of 0.4 inch) printed at `ppi` with a dot raster
/// of `dpi` and dots of `dotpercent`, photographed: the sheet at `photoppi`
/// pixels per inch in a 3000 x 4000 frame, then `photo` (convert options as
/// in t_damage, in the frame's pixels) and JPEG at `jpeg`.
struct t_phonepage {
  const char* name;
  int ppi, dpi, dotpercent;
  double photoppi;
  const char* photo;
  int jpeg;
};

/// Prints a page full of data as `page` says, photographs it and reads the
/// photo back as Rundamage does; `capacity` gives the page's bytes.
t_damageresult Runphone(const t_phonepage& page, const std::string& workdir, const std::string& convert,
                        bool bestq);

}  // namespace gs::test
