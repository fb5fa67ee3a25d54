/*
 * Keeps the shared page set-up and the printer resolution that page measuring reads.
 * Initializeprintsettings merges margin settings with what the printer hook reports, then adjusts
 * uniform default margins. The set-up is filled once and kept until Closeprintsettings empties it,
 * while the resolution is read afresh on each call.
 */
#include "encoder/pagesetup.h"

#include "base/settings.h"

namespace gs {

t_pagesetup pagesetup;
int resx;
int resy;

namespace {

constexpr int MAX_RESOLUTIONS = 64;

// Goes through long long so the product cannot overflow, and truncates: 8270 thousandths become
// 21005 hundredths of a millimetre, which convert back to 8269.
int Convert(int value, Marginunit from, Marginunit to) {
  if (from == to || from == Marginunit::none || to == Marginunit::none) return value;
  const long long v = value;
  if (from == Marginunit::thousandthsinch) return static_cast<int>(v * 254 / 100);
  return static_cast<int>(v * 100 / 254);
}

}  // namespace

std::function<std::optional<t_printerinfo>()>& Defaultprinterhook() {
  static std::function<std::optional<t_printerinfo>()> hook;
  return hook;
}

std::pair<int, int> Bestresolution(std::span<const std::pair<int, int>> resolutions) {
  if (resolutions.empty() || resolutions.size() > MAX_RESOLUTIONS) return {0, 0};
  std::pair<int, int> best{0, 0};
  bool taken = false;
  for (const auto& r : resolutions) {
    // Both axes must hold up, so the order of the list matters: after (600, 300), a pair (300,
    // 1200) is passed over. An equal pair replaces the earlier one.
    if (r.first >= best.first && r.second >= best.second) {
      best = r;
      taken = true;
    }
  }
  return taken ? best : std::pair<int, int>{0, 0};
}

void Initializeprintsettings() {
  std::optional<t_printerinfo> printer;
  if (Defaultprinterhook()) printer = Defaultprinterhook()();
  if (!pagesetup.initialized) {
    pagesetup = t_pagesetup{};
    const bool marginsgiven = marginunits == 1 || marginunits == 2;
    if (marginsgiven) {
      pagesetup.units = marginunits == 1 ? Marginunit::thousandthsinch : Marginunit::hundredthsmm;
      pagesetup.left = marginleft;
      pagesetup.top = margintop;
      pagesetup.right = marginright;
      pagesetup.bottom = marginbottom;
    }
    if (printer) {
      pagesetup.printername = printer->name;
      if (!marginsgiven) {
        // Without margins of its own the system hands out one inch all round,
        // in its own unit.
        pagesetup.units = printer->units;
        // The metric inch is 2500, not 2540, and has to match the uniform value tested below, or
        // the side margins would not be reduced.
        const int inch = printer->units == Marginunit::hundredthsmm ? 2500 : 1000;
        pagesetup.left = pagesetup.top = pagesetup.right = pagesetup.bottom = inch;
      }
      pagesetup.paperwidth = Convert(printer->paperwidth, printer->units, pagesetup.units);
      pagesetup.paperheight = Convert(printer->paperheight, printer->units, pagesetup.units);
    }
    pagesetup.initialized = true;
  }
  // The system's uniform default leaves too little room at the sides.
  t_pagesetup& ps = pagesetup;
  // Looks at unit and values alone, so uniform margins that came from the settings are replaced
  // too.
  if (ps.units == Marginunit::thousandthsinch && ps.left == 1000 && ps.right == 1000 && ps.top == 1000 &&
      ps.bottom == 1000) {
    ps.right = 400;
    ps.top = 400;
    ps.bottom = 500;
  } else if (ps.units == Marginunit::hundredthsmm && ps.left == 2500 && ps.right == 2500 && ps.top == 2500 &&
             ps.bottom == 2500) {
    ps.right = 1000;
    ps.top = 1000;
    ps.bottom = 1250;
  }
  resx = resy = 0;
  if (printer) {
    const auto best = Bestresolution(printer->resolutions);
    resx = best.first;
    resy = best.second;
  }
}

void Changepageunit(t_pagesetup& setup, Marginunit to) {
  const Marginunit from = setup.units;
  for (int* v : {&setup.paperwidth, &setup.paperheight, &setup.minleft, &setup.mintop, &setup.minright,
                 &setup.minbottom}) {
    *v = Convert(*v, from, to);
  }
  setup.units = to;
}

// Also clears the initialized flag, so a later Initializeprintsettings fills the set-up again.
void Closeprintsettings() { pagesetup = t_pagesetup{}; }

}  // namespace gs
