#pragma once
// Pinning the settings of an acquisition on an open SANE device, and the
// report of what the device took. The report is a string of tokens in this
// order, each with "~" instead of its value when the device refused it:
//
//   "xc=1"   one picture per acquisition (always taken: one sane_start)
//   "|dpi"   horizontal resolution ("x-resolution", else "resolution")
//   "|dpiy"  vertical resolution ("y-resolution", else "resolution")
//   "|pt"    pixel type ("mode" from the option's own list; black and white
//            falls back to grey with "depth" 1)
//   "|frame" scan area ("tl-x", "tl-y", "br-x", "br-y" in the options' unit,
//            millimetres or pixels)
//
// The resolution tokens appear when a dpi is pinned, "|pt" when a pixel type
// is, "|frame" when an area is. A value the device rounds within one step
// counts as taken.

#include <sane/sane.h>

#include <string>

#include "scanner/scannerhooks.h"

namespace gs {

/// Pins `settings` on the device and returns the token report.
std::string Negotiate(SANE_Handle h, const t_scansettings& settings);

/// What the device offers, for the settings dialog.
t_scanchoices Describesource(SANE_Handle h);

/// The resolution the device will scan at (0 when it has no such option).
int Currentdpi(SANE_Handle h);

}  // namespace gs
