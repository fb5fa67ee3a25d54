// The scanner commands: scan.list, scan.source, scan.preview, scan and
// scan.close. Parameters are checked here, on the connection thread; the
// values the scanner reads (source, resolution, pixel type, area, raw dump)
// are set on the main thread by the same hand-off that starts the
// acquisition, so two clients cannot mix their settings. An acquisition's
// outcome is taken on the main thread when its picture has been decoded, or
// when it ended without one.

#include <strings.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/jobstate.h"
#include "app/snapshot.h"
#include "base/settings.h"
#include "control/commands.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "control/jobcommands.h"
#include "control/jobend.h"
#include "control/jsonreader.h"
#include "control/qualitymapreply.h"
#include "control/responsewriter.h"
#include "decoder/bitmapinput.h"
#include "scanner/scannerhooks.h"
#include "scanner/twain.h"

namespace gs {
namespace {

// Limits in milliseconds for hand-offs to the main thread. LIST_MS also serves the short hand-off
// that stores a source name.
constexpr int LIST_MS = 15000;
constexpr int SELECT_MS = 120000;
constexpr int ACQUIRE_MS = 120000;
constexpr int CLOSE_MS = 30000;
// Used when the request gives no timeout_ms. They limit the wait for the job's end, which begins
// after the hand-off limited by ACQUIRE_MS has returned.
constexpr int PREVIEW_DEFAULT_MS = 120000;
constexpr int SCAN_DEFAULT_MS = 300000;
constexpr int HEADLESS_DPI = 240;
constexpr int PREVIEW_MIN_DPI = 50, PREVIEW_MAX_DPI = 200, PREVIEW_DEFAULT_DPI = 75;
constexpr double FRAME_MAX_INCHES = 1000;  // no scanner bed comes near

constexpr std::string_view NOSCANNER = "TWAIN not available (libsane.so.1 not loaded)";
constexpr std::string_view BUSY_TEXT = "application is busy; poll status";
constexpr std::string_view DISPATCH_TEXT = "could not dispatch to main thread";
constexpr std::string_view FRAME_ORDER_TEXT = "frame must satisfy right>left and bottom>top (inches)";

// Judges a snapshot, which may be outdated by the time a request reaches the main thread; Acquire
// therefore asks Jobactive again there.
bool Busy(const t_snapshot& s) { return s.decode.step != 0 || s.encode.step != 0; }

void Dispatchfailure(int result) {
  if (result == HANDOFF_QUESTION) return resp_error("BUSY", QUESTION_TEXT);
  resp_error("INTERNAL", result == HANDOFF_NOWINDOW ? "main window not available" : DISPATCH_TEXT);
}

void Appendtwain(const t_snapshot& s) {
  rstr("\"twain\":{");
  append_twain(s);
  rstr("}");
}

// Splits at '|' and drops empty names: "A||B|" gives A and B, and an empty list gives none. After
// a trailing bar `start` equals the size, where substr still yields an empty text instead of
// throwing.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t bar = list.find('|', start);
    const std::string name = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!name.empty()) names.push_back(name);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return names;
}

// The sizes are compared first, so "Scan" does not match "Scanner" and strncasecmp stays within
// both views, which need no terminating zero.
bool Sameletters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The default source counts even when the list lacks it. An empty name would match an empty
// default, so the caller passes a nonempty one.
bool Listed(const t_snapshot& s, std::string_view name) {
  if (Sameletters(s.scanner.defaultsource, name)) return true;
  for (const std::string& n : Names(s.scanner.list)) {
    if (Sameletters(n, name)) return true;
  }
  return false;
}

// The common refusals of scan.preview and scan; true when one was written.
bool Refuseacquisition(const t_snapshot& s) {
  // The order decides which refusal a client sees: a running decode or encode comes before a
  // missing scanner. States 2 to 4 let an acquisition start, and anything above 4 means one is
  // under way.
  if (Busy(s)) {
    resp_error("BUSY", BUSY_TEXT);
  } else if (s.scanner.state < 2) {
    resp_error("UNSUPPORTED", NOSCANNER);
  } else if (s.scanner.state > 4) {
    resp_error("BUSY", "acquisition already in progress");
  } else {
    return false;
  }
  return true;
}

// One acquisition: what the main thread pins before it, and its outcome.
struct t_acquisition {
  // Shared between the connection thread and the callbacks on the main thread. Shared ownership
  // keeps it alive when the request's wait runs out before the scanner is done. The default kind
  // suits scan.preview, which leaves it unchanged.
  int kind = REQ_SCANHEADLESS;
  t_scansettings pinned;
  std::string rawfile;
  std::shared_ptr<t_jobend> end = std::make_shared<t_jobend>();
  // Atomic because the picture callback sets it while the connection thread may read it. False can
  // mean that no picture came or that none has come yet.
  std::atomic<bool> taken{false};  // its picture went to the decoder
};

int Acquire(const std::shared_ptr<t_acquisition>& a) {
  return Runonmainthread(
      [a] {
        if (Jobactive()) return HANDOFF_BUSY;
        if (a->kind == REQ_SCANHEADLESS) {
          gs_scan_showui = 0;
          gs_scan_dpi = a->pinned.dpi;
          gs_scan_pixeltype = a->pinned.pixeltype;
          gs_scan_has_frame = a->pinned.hasframe ? 1 : 0;
          for (int i = 0; i < 4; i++) gs_scan_frame[i] = a->pinned.frame[i];
          Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, a->rawfile.c_str());
        }
        Publishsnapshot();
        Notejobstart(*a->end);
        const int result = Controlrunrequest(a->kind, "", "", 0);
        if (result != 0) {
          gs_scan_rawfile[0] = '\0';
          return result;
        }
        Whenpicturetaken([a](bool taken) {
          a->taken = taken;
          if (taken) {
            Watchjobend(a->end);  // once the page is decoded
          } else {
            Filljobend(*a->end);
          }
        });
        return 0;
      },
      ACQUIRE_MS);
}

// The reply to an acquisition that could not start; true when written. A
// question at the window that was cancelled is the one start that ran.
bool Notstarted(int result) {
  if (result == 0) {
    Noteownjob();
    return false;
  }
  if (result == HANDOFF_BUSY) {
    resp_error("BUSY", BUSY_TEXT);
  } else if (result == HANDOFF_QUESTION) {
    resp_error("BUSY", QUESTION_TEXT);
  } else if (Handofffailed(result)) {
    resp_error("INTERNAL", DISPATCH_TEXT);
  } else if (result == -2) {
    resp_error("UNSUPPORTED", "scanner does not support UI-less acquisition");
  } else if (const auto s = Takesnapshot(); s->lastkind == 2) {
    const bool nodevice = s->lasttext.find("no scanner devices") != std::string::npos;
    const std::string& source = s->scanner.named_override.empty() ? s->scanner.selected : s->scanner.named_override;
    const std::string text = source.empty() ? s->lasttext : s->lasttext + ": " + source;
    resp_error(nodevice ? "NOT_FOUND" : "UNSUPPORTED", text, "source", source);
  } else {
    resp_ok_begin();
    rstr("\"acquired\":false,");
    Appendtwain(*s);
    rstr(",");
    append_message();
    rstr(",\"outcome\":\"stopped\"");
    resp_ok_end();
  }
  return true;
}

// A frame edge: a number as it is, any other kind as 0.
float Edge(const jv* value) { return value->type == JV_NUMBER ? static_cast<float>(value->num) : 0.0f; }

// Accepts 0 to 1000 inches inclusive and refuses NaN, infinities and negatives. An edge that was
// not a number arrives here as 0 and passes.
bool Plausibleedge(float v) { return std::isfinite(v) && v >= 0 && v <= FRAME_MAX_INCHES; }

}  // namespace

void c_scan_list(const jv&) {
  if (Takesnapshot()->scanner.state < 2) return resp_error("UNSUPPORTED", NOSCANNER);
  const int result = run_main_t(REQ_SCANLIST, nullptr, nullptr, 0, LIST_MS);
  if (Handofffailed(result)) return Dispatchfailure(result);
  // Taken after the hand-off, since the snapshot checked on entry predates the listing.
  const auto s = Takesnapshot();
  resp_ok_begin();
  if (result == 0) {
    rstr("\"twain_available\":true,\"default\":");
    rjsonstr(s->scanner.defaultsource);
    rstr(",\"sources\":[");
    const std::vector<std::string> names = Names(s->scanner.list);
    for (std::size_t i = 0; i < names.size(); i++) {
      if (i > 0) rstr(",");
      rjsonstr(names[i]);
    }
    rstr("],");
  } else {
    rstr("\"twain_available\":false,");
  }
  Appendtwain(*s);
  resp_ok_end();
}

// Works in two ways. A nonempty "source" is looked up among the known names and merely stored;
// without one, "interactive":true runs the select dialog on the main thread. An unknown name is a
// normal reply with "selected":false, not an error.
void c_scan_source(const jv& request) {
  auto s = Takesnapshot();
  if (Busy(*s)) return resp_error("BUSY", BUSY_TEXT);
  if (s->scanner.state < 2) return resp_error("UNSUPPORTED", NOSCANNER);
  const std::optional<std::string_view> source = jstring_param(jget(&request, "source"));
  if (source && !source->empty()) {
    // Counts bytes, not characters, and leaves one for the terminating zero.
    if (source->size() > SCAN_NAME_BYTES - 1) return resp_error("BAD_REQUEST", "source name too long (max 63 chars)");
    // An owned copy, because the view points into the request while the task below needs the text
    // on another thread.
    const std::string name(*source);
    bool found;
    // The scanner is asked for its list only when the snapshot has neither a list nor a default.
    // Otherwise the known names decide, and a name missing there is not looked up afresh.
    if (!s->scanner.list.empty() || !s->scanner.defaultsource.empty()) {
      found = Listed(*s, name);
    } else {
      const int listed = run_main_t(REQ_SCANLIST, nullptr, nullptr, 0, LIST_MS);
      found = listed == 0 && Listed(*Takesnapshot(), name);
    }
    if (found) {
      // No device is opened here; the acquisition opens the named one.
      const int result = Runonmainthread(
          [name] {
            Copytext(gs_scan_source, sizeof gs_scan_source, name.c_str());
            Copytext(gs_scan_source_name, sizeof gs_scan_source_name, name.c_str());
            return 0;
          },
          LIST_MS);
      if (Handofffailed(result)) return Dispatchfailure(result);
    }
    s = Takesnapshot();
    resp_ok_begin();
    if (found) {
      rstr("\"selected\":true,\"source\":");
      rjsonstr(s->scanner.selected);
      rstr(",\"named\":true,\"verified\":false,");
      Appendtwain(*s);
    } else {
      rstr("\"selected\":false,\"named\":true,");
      Appendtwain(*s);
      rstr(",\"message\":\"named source not found in scan.list (no device was opened)\"");
    }
    return resp_ok_end();
  }
  // A missing, null or text value counts as false, so the dialog needs an explicit true or a
  // nonzero number.
  if (!jbool_param(jget(&request, "interactive")).value_or(false)) {
    return resp_error("BAD_REQUEST", "missing 'source' (or set \"interactive\":true for the TWAIN select dialog)");
  }
  const int result = Runonmainthread(
      [] {
        // The stored name is cleared in the same task that runs the dialog, so no other client's
        // name can slip in between.
        gs_scan_source[0] = '\0';
        return Controlrunrequest(REQ_SCANSOURCE, "", "", 0);
      },
      SELECT_MS);
  if (Handofffailed(result)) return Dispatchfailure(result);
  s = Takesnapshot();
  resp_ok_begin();
  if (result == 0) {
    rstr("\"selected\":true,\"source\":");
    rjsonstr(s->scanner.selected);
    rf(",\"named\":%s,", s->scanner.named_override.empty() ? "false" : "true");
    Appendtwain(*s);
  } else {
    rstr("\"selected\":false,\"interactive\":true,");
    Appendtwain(*s);
    rstr(",\"message\":");
    if (s->scanner.named_override.empty())
      rstr("null");
    else
      rjsonstr("named source not found; see scan.list");
  }
  resp_ok_end();
}

void c_scan_preview(const jv& request) {
  const std::optional<std::string_view> out = jstring_param(jget(&request, "out"));
  if (!out || out->empty()) return resp_error("BAD_REQUEST", "missing 'out' (path for the preview BMP)");
  if (Refuseacquisition(*Takesnapshot())) return;
  if (out->size() > PATH_BYTES - 1) return resp_error("BAD_REQUEST", "out path too long");
  int scandpi = jint_param(jget(&request, "dpi")).value_or(PREVIEW_DEFAULT_DPI);
  // Out-of-range values are clamped, not refused: 20 becomes 50 and 600 becomes 200. A number
  // beyond 32 bits, such as 1e12, is read as INT_MIN and so becomes 50.
  scandpi = scandpi < PREVIEW_MIN_DPI ? PREVIEW_MIN_DPI : scandpi > PREVIEW_MAX_DPI ? PREVIEW_MAX_DPI : scandpi;
  const int timeout = jint_param(jget(&request, "timeout_ms")).value_or(PREVIEW_DEFAULT_MS);

  auto a = std::make_shared<t_acquisition>();
  a->pinned = {scandpi, PIXEL_GRAY, false, {0, 0, 0, 0}};  // the whole bed, grey
  a->rawfile = std::string(*out);
  if (Notstarted(Acquire(a))) return;
  // When the wait runs out, the current snapshot stands in for the job's own, and the byte count
  // and negotiated text are those of that moment.
  const bool ended = Waitjobend(*a->end, timeout);
  const auto s = ended ? a->end->snapshot : Takesnapshot();
  resp_ok_begin();
  rstr("\"acquired\":true,\"file\":");
  rjsonstr(a->rawfile);
  rf(",\"bytes\":%lu,\"dpi\":%d,\"negotiated\":", static_cast<unsigned long>(s->scanner.rawbytes), scandpi);
  rjsonstr(s->scanner.negotiated);
  rstr(",");
  Appendtwain(*s);
  rstr(",");
  append_message();
  resp_ok_end();
}

void c_scan(const jv& request) {
  static constexpr const char* edges[] = {"frame_left", "frame_top", "frame_right", "frame_bottom"};
  const jv* frame[4];
  int framecount = 0;
  for (int i = 0; i < 4; i++) framecount += (frame[i] = jget(&request, edges[i])) != nullptr ? 1 : 0;
  const bool ui = jbool_param(jget(&request, "ui")).value_or(true);
  const int scandpi = jint_param(jget(&request, "dpi")).value_or(0);
  const std::optional<std::string_view> pixeltype = jstring_param(jget(&request, "pixeltype"));
  const std::optional<std::string_view> saveraw = jstring_param(jget(&request, "save_raw"));
  const int timeout = jint_param(jget(&request, "timeout_ms")).value_or(SCAN_DEFAULT_MS);
  const bool headless = !ui || scandpi > 0 || pixeltype || saveraw || framecount == 4;

  if (Refuseacquisition(*Takesnapshot())) return;
  auto a = std::make_shared<t_acquisition>();
  if (!headless) {
    a->kind = REQ_SCANUI;  // the settings dialog, where there is one to show
  } else {
    if (!pixeltype) {
      a->pinned.pixeltype = PIXEL_GRAY;
    } else if (*pixeltype == "bw") {
      a->pinned.pixeltype = PIXEL_BW;
    } else if (*pixeltype == "gray") {
      a->pinned.pixeltype = PIXEL_GRAY;
    } else if (*pixeltype == "rgb") {
      a->pinned.pixeltype = PIXEL_RGB;
    } else {
      return resp_error("BAD_REQUEST", "pixeltype must be bw|gray|rgb");
    }
    a->pinned.dpi = scandpi > 0 ? scandpi : HEADLESS_DPI;
    if (framecount == 4) {
      float* f = a->pinned.frame;
      for (int i = 0; i < 4; i++) f[i] = Edge(frame[i]);
      // Edges that are no place on any bed are refused like crossed ones.
      for (int i = 0; i < 4; i++) {
        if (!Plausibleedge(f[i])) return resp_error("BAD_REQUEST", FRAME_ORDER_TEXT);
      }
      if (!(f[2] > f[0]) || !(f[3] > f[1])) return resp_error("BAD_REQUEST", FRAME_ORDER_TEXT);
      a->pinned.hasframe = true;
    } else if (framecount > 0) {
      return resp_error("BAD_REQUEST", "frame requires all four: frame_left/top/right/bottom (inches)");
    }
    if (saveraw && saveraw->size() > PATH_BYTES - 1) return resp_error("BAD_REQUEST", "save_raw path too long");
    if (saveraw) a->rawfile = std::string(*saveraw);
  }
  if (Notstarted(Acquire(a))) return;

  const bool ended = Waitjobend(*a->end, timeout);
  const auto s = ended ? a->end->snapshot : Takesnapshot();
  const bool picture = a->taken;
  resp_ok_begin();
  rf("\"acquired\":true,\"timeout\":%s,", s->scanner.state > 4 ? "true" : "false");
  Appendtwain(*s);
  if (headless) {
    rstr(",\"negotiated\":");
    rjsonstr(s->scanner.negotiated);
    if (!a->rawfile.empty() && s->scanner.rawbytes > 0) {
      rstr(",\"raw\":{\"file\":");
      rjsonstr(a->rawfile);
      rf(",\"bytes\":%lu}", static_cast<unsigned long>(s->scanner.rawbytes));
    }
  }
  rstr(",");
  // Without a picture of its own there is no page to tell of: not the last one's.
  if (picture)
    append_page(s->decode);
  else
    rstr("\"page\":null,");
  append_message();
  rstr(",");
  append_files(*s);
  rstr(",");
  append_geometry(*s);
  rstr(",");
  if (picture && ended)
    append_quality_map_cells(a->end->qualitymap, a->end->qualitynx, a->end->qualityny);
  else if (picture)
    append_quality_map();
  else
    rstr("\"quality_map\":null");
  rstr(",\"outcome\":");
  if (!ended)
    rstr("null");
  else if (!picture)
    rjsonstr(a->end->stopped ? "stopped" : "page_failed");
  else
    rjsonstr(Decodeoutcome(*a->end, *s, false));
  resp_ok_end();
}

void c_scan_close(const jv&) {
  const auto s = Takesnapshot();
  if (s->scanner.state < 2) return resp_error("UNSUPPORTED", NOSCANNER);
  // Nothing is open in state 2, so the request succeeds without a hand-off and closing twice does
  // no harm.
  if (s->scanner.state == 2) {
    resp_ok_begin();
    rstr("\"closed\":true,\"already\":true,");
    Appendtwain(*s);
    return resp_ok_end();
  }
  const int result = run_main_t(REQ_SCANCLOSE, nullptr, nullptr, 0, CLOSE_MS);
  if (Handofffailed(result)) return Dispatchfailure(result);
  resp_ok_begin();
  rstr("\"closed\":true,\"already\":false,");
  // A new snapshot, because `s` still shows the state before closing.
  Appendtwain(*Takesnapshot());
  resp_ok_end();
}

}  // namespace gs
