#pragma once
// The page set-up (paper, margins and their unit, printer) and the printer's
// best resolution. Filled once at start-up from the default printer when a
// front end can tell it; the desktop program's page set-up dialog changes it.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace gs {

enum class Marginunit { none, thousandthsinch, hundredthsmm };

struct t_pagesetup {
  bool initialized = false;  // Initializeprintsettings has run
  Marginunit units = Marginunit::none;
  int paperwidth = 0, paperheight = 0;  // in `units`; 0 when unknown
  int minleft = 0, mintop = 0, minright = 0, minbottom = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // margins in `units`
  std::string printername;                       // empty: no printer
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

/// The best of a printer's reported resolutions: walking them in order from
/// (0, 0), every pair at least as large on both axes as the best so far is
/// taken. (0, 0) when none is taken or when the list is empty or holds more
/// than 64 pairs (not a believable report).
std::pair<int, int> Bestresolution(std::span<const std::pair<int, int>> resolutions);

/// Once at start-up, after the settings are loaded. When `pagesetup` is still
/// empty it takes the margin settings (when `marginunits` names a unit) and
/// asks Defaultprinterhook() for the default printer: its name, paper size and,
/// when the settings give no unit, its unit with the system's one-inch margins.
/// Uniform one-inch margins are then replaced by 1000/400/400/500 thousandths
/// of an inch (left/right/top/bottom) or 2500/1000/1000/1250 hundredths of a
/// millimetre. `resx`, `resy` become the printer's best resolution, 0 when no
/// printer is known or it reports none. Never fails.
void Initializeprintsettings();
/// Puts `setup` into unit `to`: the paper size and the minimum margins are
/// converted from its old unit (kept as they are when either unit is none);
/// the margins are left alone, since whoever changes the unit sets them in
/// the new one.
void Changepageunit(t_pagesetup& setup, Marginunit to);

/// At shut-down: empties `pagesetup` (it forgets the printer).
void Closeprintsettings();

}  // namespace gs
