#pragma once
// The page set-up (paper, margins and their unit, printer) and the printer's
// best resolution. Filled once at start-up from the default printer when a
// front end can tell it; the desktop program's page set-up dialog changes it.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gs {

enum class Marginunit { none, thousandthsinch, hundredthsmm };

struct t_pagesetup {
  bool initialized = false;        // Initializeprintsettings has run
  Marginunit units = Marginunit::none;
  int paperwidth = 0, paperheight = 0;   // in `units`; 0 when unknown
  int minleft = 0, mintop = 0, minright = 0, minbottom = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // margins in `units`
  std::string printername;         // empty: no printer
};

/// What a front end can say about the default printer.
struct t_printerinfo {
  std::string name;
  Marginunit units = Marginunit::thousandthsinch;
  int paperwidth = 0, paperheight = 0;
  std::vector<std::pair<int, int>> resolutions;  // as the device reports them
};

extern t_pagesetup pagesetup;
extern int resx, resy;  // dots per inch; 0 when unknown

/// Front ends that know printers install this; empty = no printer.
std::function<std::optional<t_printerinfo>()>& Defaultprinterhook();

/// Once at start-up, after the settings are loaded.
void Initializeprintsettings();
/// At shut-down.
void Closeprintsettings();

}  // namespace gs
