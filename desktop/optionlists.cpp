// Building the lists of the options dialog.

#include "desktop/optionlists.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "encoder/geometry.h"

namespace gs {
namespace {

constexpr int LEGACY_DIVISORS[] = {2, 3, 4, 5, 6, 8, 10, 15};
constexpr int LEGACY_PERCENTS[] = {100, 90, 80, 70, 60, 50};
constexpr int UNKNOWN_LARGESTPITCH = 20;
constexpr int DEFAULT_DPI = 200;
constexpr int DEFAULT_DOTPERCENT = 70;
constexpr int DEFAULT_REDUNDANCY = 5;

std::string Marked(bool legacy, const std::string& text) { return legacy ? "* " + text : text; }

// Rounds down but never below one pixel: 70 % of 3 pixels is 210 / 100 = 2.
int Dotwidth(int dx, int percent) { return std::max(1, dx * percent / 100); }

// One decimal whatever the user's LC_NUMERIC says.
std::string Onedecimal(double v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 1);
  return std::string(text, r.ptr);
}

}  // namespace

// The coarser direction decides; an unknown resolution falls back to DEFAULT_PPI.
int Optionsresolution(int printerx, int printery) {
  const int res = std::min(printerx, printery);
  return res > 0 ? res : DEFAULT_PPI;
}

int Largestpitch(int printerres) {
  if (printerres <= 0) return UNKNOWN_LARGESTPITCH;
  // 600 gives 20, and 4800 is capped at 120. Below 60 the division would yield less than 2, the
  // smallest pitch offered.
  return printerres > 59 ? std::min(printerres / 30, 120) : 2;
}

// Goes through whole dpi values, so the pitch can differ from the divisor: at 100, divisor 15
// gives 6 dpi and a pitch of 16. The dpi > 0 test avoids dividing by zero when res is smaller than
// the divisor.
bool Islegacydx(int res, int dx) {
  for (const int k : LEGACY_DIVISORS) {
    const int dpi = res / k;
    if (dpi > 0 && dx == res / dpi) return true;
  }
  return false;
}

bool Islegacypx(int px, int dx) {
  for (const int q : LEGACY_PERCENTS)
    if (px == Dotwidth(dx, q)) return true;
  return false;
}

t_optionlist Rasterlist(int res, int maxpitch, int dpi) {
  t_optionlist list;
  // 200 dpi on a 600 dpi printer is pitch 3, the second entry. A pitch above maxpitch matches no
  // entry, and the selection keeps its initial value.
  const int cur = std::max(2, dpi > 0 ? res / dpi : 2);
  for (int dx = 2; dx <= maxpitch; dx++) {
    if (dx == cur) list.selected = static_cast<int>(list.items.size());
    list.items.push_back({Marked(Islegacydx(res, dx), std::to_string(res / dx) + " dpi  (" + std::to_string(dx) +
                                                          " px)"),
                          res / dx});
  }
  return list;
}

t_optionlist Dotlist(int res, int raster, int percent) {
  t_optionlist list;
  const int dx = std::max(2, raster > 0 ? res / raster : 2);
  int previous = -1;
  for (int p = 100; p >= 10; p--) {
    const int px = Dotwidth(dx, p);
    // Widths only fall as p falls, so equal ones are neighbours and one comparison removes
    // repeats: pitch 3 leaves just 3, 2 and 1 pixels.
    if (px == previous) continue;
    previous = px;
    // The stored percentage is rounded up so that Dotwidth returns the same width: 2 of 3 pixels
    // is stored as 67, while 66 would give 1.
    list.items.push_back({Marked(Islegacypx(px, dx), std::to_string(px) + " px  (" +
                                                         Onedecimal(px * 100.0 / dx) + "%)"),
                          (px * 100 + dx - 1) / dx});
  }
  // Compares widths, not percentages: 70 % at pitch 3 is 2 pixels and selects the entry stored as
  // 67.
  const int target = Dotwidth(dx, percent);
  for (std::size_t i = 0; i < list.items.size(); i++) {
    if (Dotwidth(dx, list.items[i].value) == target) {
      list.selected = static_cast<int>(i);
      break;
    }
  }
  return list;
}

t_optionlist Compressionlist(int compression) {
  t_optionlist list;
  list.items.push_back({"* None", 0});
  for (int level = 1; level <= 9; level++) {
    const std::string text = "Level " + std::to_string(level) + " (" + std::to_string(level) + "00 KB)";
    list.items.push_back({Marked(level == 1 || level == 9, text), level});
  }
  // Level 9, the last entry, stays selected when the value matches none.
  list.selected = static_cast<int>(list.items.size()) - 1;
  for (std::size_t i = 0; i < list.items.size(); i++)
    if (list.items[i].value == compression) list.selected = static_cast<int>(i);
  return list;
}

t_optionlist Redundancylist(int redundancy) {
  t_optionlist list;
  for (int r = 2; r <= 10; r++) list.items.push_back({"1 : " + std::to_string(r), r});
  list.selected = std::clamp(redundancy, 2, 10) - 2;
  return list;
}

void Correctoptions(int& dpi, int& dotpercent, int& compression, int& redundancy) {
  // Zero means unset here, except for compression, where it stands for none and is kept.
  if (dpi == 0) dpi = DEFAULT_DPI;
  if (dotpercent == 0) dotpercent = DEFAULT_DOTPERCENT;
  if (compression > 9 || compression < 0) compression = 9;
  // Has to precede the range check, which would turn 0 into 10 instead of 5.
  if (redundancy == 0) redundancy = DEFAULT_REDUNDANCY;
  if (redundancy < 2 || redundancy > 10) redundancy = 10;
}

}  // namespace gs
