#pragma once
// The choices of the options dialog, built from the printer resolution. A
// leading "* " marks the values of the legacy set of choices, which pages
// have been made with for longest.

#include <string>
#include <vector>

namespace gs {

struct t_listitem {
  std::string text;
  int value = 0;
};

struct t_optionlist {
  std::vector<t_listitem> items;
  int selected = 0;  // index into items
};

/// The resolution the lists are built for: the smaller of the printer's two,
/// or the default resolution when the printer told none.
int Optionsresolution(int printerx, int printery);
/// The largest dot pitch offered, in pixels: 20 when no resolution is known
/// (`printerres` 0), min(res / 30, 120) above 59, else 2.
int Largestpitch(int printerres);

/// Pitch `dx` is a legacy one at `res`: dx = res / (res / k) for k in
/// 2, 3, 4, 5, 6, 8, 10, 15.
bool Islegacydx(int res, int dx);
/// Dot width `px` is a legacy one for pitch `dx`: px = max(1, dx * q / 100)
/// for q in 100, 90, 80, 70, 60, 50.
bool Islegacypx(int px, int dx);

/// "%d dpi  (%d px)" for every pitch 2..`maxpitch`, value res / pitch; the
/// pitch of `dpi` is selected (`dpi` must be positive).
t_optionlist Rasterlist(int res, int maxpitch, int dpi);
/// "%d px  (%.1f%%)" for every distinct dot width of the pitch of `raster`,
/// largest first, value the percentage rounded up; selects the width that
/// `percent` gives.
t_optionlist Dotlist(int res, int raster, int percent);
/// "* None", then "Level %d (%d00 KB)" for 1..9 (1 and 9 legacy); selects
/// `compression`, else the last.
t_optionlist Compressionlist(int compression);
/// "1 : 2" ... "1 : 10"; selects `redundancy` (which must be within 2..10).
t_optionlist Redundancylist(int redundancy);

/// The corrections made when the dialog opens, stored at once: a raster of 0
/// becomes 200, a dot size of 0 becomes 70, a compression outside 0..9
/// becomes 9, a redundancy of 0 becomes 5 and one outside 2..10 becomes 10.
void Correctoptions(int& dpi, int& dotpercent, int& compression, int& redundancy);

}  // namespace gs
