/*
 * Translates wanted scan settings into writes of SANE options and records which of them the device
 * accepted. Negotiate goes from resolution to mode to area; the area comes last because edges in
 * pixels are scaled with the resolution read back from the device. Describesource walks the same
 * options without writing, and shares the mode matching, so that what it offers follows what
 * Negotiate can pin. No state is kept here: options are looked up by name again for each step,
 * since one write can change what the device offers next.
 */
#include "scanner/negotiate.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "scanner/saneoption.h"
#include "scanner/twain.h"

namespace gs {
namespace {

constexpr double MM_PER_INCH = 25.4;

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char can
// hold.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The first listed mode that names `kind`: an exact name first, then one
// that contains a word of it ("24bit Color").
std::optional<std::string> Findmode(const std::vector<std::string>& modes, std::initializer_list<const char*> exact,
                                    std::initializer_list<const char*> part) {
  // Words are the outer loop, so an earlier word beats an earlier mode: with modes "True Gray" and
  // "Gray", the exact pass returns "Gray". The result keeps the device's own spelling, which
  // Setstring has to send back.
  for (const char* want : exact) {
    for (const std::string& m : modes) {
      if (Lower(m) == want) return m;
    }
  }
  for (const char* want : part) {
    for (const std::string& m : modes) {
      if (Lower(m).find(want) != std::string::npos) return m;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Modefor(const std::vector<std::string>& modes, int pixeltype) {
  switch (pixeltype) {
    case PIXEL_BW:
      return Findmode(modes, {"lineart", "binary", "black & white", "bw"}, {"lineart", "binary"});
    case PIXEL_GRAY:
      return Findmode(modes, {"gray", "grey", "grayscale", "greyscale"}, {"gray", "grey"});
    case PIXEL_RGB:
      return Findmode(modes, {"color", "colour", "rgb"}, {"color", "colour"});
    default:
      return std::nullopt;
  }
}

// Looks the option up afresh, so the answer holds for the mode set at that moment.
bool Listsdepth(SANE_Handle h, int depth) {
  const std::optional<t_saneoption> o = Findoption(h, SANE_NAME_BIT_DEPTH);
  if (!o || !Settable(*o)) return false;
  const std::vector<double> depths = Listnumbers(*o);
  return std::find(depths.begin(), depths.end(), static_cast<double>(depth)) != depths.end();
}

bool Pinpixeltype(SANE_Handle h, int pixeltype) {
  const std::optional<t_saneoption> mode = Findoption(h, SANE_NAME_SCAN_MODE);
  if (!mode || !Settable(*mode)) return false;
  const std::vector<std::string> modes = Liststrings(*mode);
  if (std::optional<std::string> name = Modefor(modes, pixeltype)) {
    // Mode goes first because it can decide whether depth is active and which depths are listed. A
    // refused depth of 8 does not make the pixel type count as refused.
    if (!Setstring(h, SANE_NAME_SCAN_MODE, name->c_str())) return false;
    // Eight bits where the device offers a choice; other depths convert too.
    if (pixeltype != PIXEL_BW && Listsdepth(h, 8)) Setnumber(h, SANE_NAME_BIT_DEPTH, 8);
    return true;
  }
  // No line-art mode: grey at one bit is the same picture.
  if (pixeltype != PIXEL_BW) return false;
  // The && chain is also the order of work: set grey, then ask for depth 1 under that mode, then
  // set it. If a later link fails, the device stays in grey and the pixel type is reported as
  // refused.
  const std::optional<std::string> grey = Modefor(modes, PIXEL_GRAY);
  return grey && Setstring(h, SANE_NAME_SCAN_MODE, grey->c_str()) && Listsdepth(h, 1) &&
         Setnumber(h, SANE_NAME_BIT_DEPTH, 1);
}

// Sets one edge, given in inches, in the option's unit.
bool Pinedge(SANE_Handle h, const char* name, double inches, int scandpi) {
  const std::optional<t_saneoption> o = Findoption(h, name);
  if (!o) return false;
  // 8.5 inches become 215.9 mm here, or 2550 pixels at 300 dpi in the next case. Pixels without a
  // known resolution cannot be computed and count as refused.
  if (o->desc->unit == SANE_UNIT_MM) return Setnumber(h, name, inches * MM_PER_INCH);
  if (o->desc->unit == SANE_UNIT_PIXEL && scandpi > 0) return Setnumber(h, name, inches * scandpi);
  return false;
}

bool Pinframe(SANE_Handle h, const float (&frame)[4], int scandpi) {
  // Devices that cut the area to whole pixels round down: half a pixel more
  // on the far edges gives the exact pixel count.
  const double half = scandpi > 0 ? 0.5 / scandpi : 0.0;
  // The call stands left of "&& taken" so that a refused edge does not keep the remaining edges
  // from being set.
  bool taken = Pinedge(h, SANE_NAME_SCAN_TL_X, frame[0], scandpi);
  taken = Pinedge(h, SANE_NAME_SCAN_TL_Y, frame[1], scandpi) && taken;
  taken = Pinedge(h, SANE_NAME_SCAN_BR_X, frame[2] + half, scandpi) && taken;
  taken = Pinedge(h, SANE_NAME_SCAN_BR_Y, frame[3] + half, scandpi) && taken;
  return taken;
}

void Append(std::string& report, const char* token, bool taken) {
  report += token;
  if (!taken) report += '~';
}

}  // namespace

// Tries the names in the order Negotiate prefers them. A missing, unreadable or out-of-range value
// moves on to the next name, and 0 tells Pinedge that pixels cannot be worked out.
int Currentdpi(SANE_Handle h) {
  for (const char* name : {SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_RESOLUTION}) {
    const std::optional<t_saneoption> o = Findoption(h, name);
    if (!o) continue;
    const std::optional<double> v = Getnumber(h, *o);
    if (v && *v >= 1 && *v <= 100000) return static_cast<int>(std::lround(*v));
  }
  return 0;
}

std::string Negotiate(SANE_Handle h, const t_scansettings& s) {
  std::string report = "xc=1";
  if (s.dpi > 0) {
    const std::optional<t_saneoption> x = Findoption(h, SANE_NAME_SCAN_X_RESOLUTION);
    // An x-resolution that exists but cannot be set falls to the single option as well.
    if (x && Settable(*x)) {
      Append(report, "|dpi", Setnumber(h, SANE_NAME_SCAN_X_RESOLUTION, s.dpi));
      Append(report, "|dpiy", Setnumber(h, SANE_NAME_SCAN_Y_RESOLUTION, s.dpi));
    } else {
      // One option for both directions.
      const bool taken = Setnumber(h, SANE_NAME_SCAN_RESOLUTION, s.dpi);
      Append(report, "|dpi", taken);
      Append(report, "|dpiy", taken);
    }
  }
  if (s.pixeltype >= 0) Append(report, "|pt", Pinpixeltype(h, s.pixeltype));
  // Currentdpi runs after the resolution was written, so a device that rounded the dpi gets edges
  // for the value it really uses.
  if (s.hasframe) Append(report, "|frame", Pinframe(h, s.frame, Currentdpi(h)));
  return report;
}

t_scanchoices Describesource(SANE_Handle h) {
  t_scanchoices c;
  if (const std::optional<t_saneoption> r = Findoption(h, SANE_NAME_SCAN_RESOLUTION)) {
    const std::vector<double> values = Listnumbers(*r);
    // A range arrives as two numbers, just like a list of two entries, so the constraint type has
    // to be checked too. For 75 to 600 the sampled values run from 75 up to 600, and 1200 and 2400
    // drop out.
    if (r->desc->constraint_type == SANE_CONSTRAINT_RANGE && values.size() == 2) {
      for (int dpi : {75, 100, 150, 200, 240, 300, 400, 600, 1200, 2400}) {
        if (dpi >= values[0] && dpi <= values[1]) c.resolutions.push_back(dpi);
      }
    } else {
      for (double v : values) c.resolutions.push_back(static_cast<int>(std::lround(v)));
    }
  }
  if (const std::optional<t_saneoption> m = Findoption(h, SANE_NAME_SCAN_MODE)) {
    const std::vector<std::string> modes = Liststrings(*m);
    // Mirrors the grey fallback of Pinpixeltype, but asks for depth under the current mode, as
    // nothing is written here.
    if (Modefor(modes, PIXEL_BW) || (Modefor(modes, PIXEL_GRAY) && Listsdepth(h, 1))) c.pixeltypes.push_back(PIXEL_BW);
    if (Modefor(modes, PIXEL_GRAY)) c.pixeltypes.push_back(PIXEL_GRAY);
    if (Modefor(modes, PIXEL_RGB)) c.pixeltypes.push_back(PIXEL_RGB);
  }
  const std::optional<t_saneoption> brx = Findoption(h, SANE_NAME_SCAN_BR_X);
  const std::optional<t_saneoption> bry = Findoption(h, SANE_NAME_SCAN_BR_Y);
  // Sizes in pixels would depend on the resolution, so the bed stays 0 unless both far edges are
  // in millimetres.
  if (brx && bry && brx->desc->unit == SANE_UNIT_MM && bry->desc->unit == SANE_UNIT_MM) {
    const std::vector<double> w = Listnumbers(*brx);
    const std::vector<double> hh = Listnumbers(*bry);
    if (!w.empty() && !hh.empty()) {
      // For a range, back() is the maximum: 215.9 mm gives 8.5 inches.
      c.bedwidth = static_cast<float>(w.back() / MM_PER_INCH);
      c.bedheight = static_cast<float>(hh.back() / MM_PER_INCH);
    }
  }
  return c;
}

}  // namespace gs
