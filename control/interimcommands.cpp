// Interim versions of the informational commands and shared reply pieces,
// until the full ones arrive: enough for the server and the job commands.

#include <vector>

#include "control/buildid.h"
#include "control/commands.h"
#include "control/fragments.h"
#include "control/qualitymapreply.h"
#include "control/responsewriter.h"
#include "decoder/qualitymap.h"

namespace gs {
namespace {

void Notyet() { resp_error("UNSUPPORTED", "not available yet"); }

}  // namespace

void append_settings(const t_snapshot&) { rstr("\"settings\":{}"); }
void append_twain(const t_snapshot& s) { rf("\"state\":%d", s.scanner.state); }
std::array<int, NFILE> Slotndata(const t_snapshot& s) {
  std::array<int, NFILE> n{};
  // The -1 keeps an unused slot apart from a used one with ndata 0; Completedslot later counts
  // both as 0.
  for (int i = 0; i < NFILE; i++) n[i] = s.slots[i].used ? s.slots[i].ndata : -1;
  return n;
}
void append_files(const t_snapshot& s, std::span<const int>) {
  rstr("\"files\":[");
  bool first = true;
  for (int i = 0; i < NFILE; i++) {
    const t_slotview& v = s.slots[i];
    if (!v.used) continue;
    // Needs nblock above 0, so a slot with 0 of 0 is not reported as complete, while one with 5 of
    // 5 is. The comma hangs on `first` and not on the index, because unused slots are skipped.
    rf("%s{\"slot\":%d,\"ndata\":%d,\"nblock\":%d,\"complete\":%s}", first ? "" : ",", i, v.ndata, v.nblock,
       v.nblock > 0 && v.ndata == v.nblock ? "true" : "false");
    first = false;
  }
  rstr("]");
}
void append_geometry(const t_snapshot& s) { rf("\"geometry\":{\"nposx\":%d,\"nposy\":%d}", s.decode.nposx, s.decode.nposy); }
// No cells and a size of 0 by 0; c_decode sends this when its wait ran out before the job's own
// map was filled in.
void append_quality_map() { append_quality_map_cells({}, 0, 0); }

// infocommands.cpp defines this function too, and several of those below, with external linkage,
// so the two files cannot be linked into one program.
void c_ping(const jv&) {
  resp_ok_begin();
  rstr("\"pong\":true");
  resp_ok_end();
}
void c_version(const jv&) {
  resp_ok_begin();
  rf("\"app\":\"Glyphsafe\",\"version\":\"1.10\",\"build\":\"%s\",\"protocol\":%d", BUILD_ID, 1);
  resp_ok_end();
}
void c_status(const jv&) {
  const auto s = Takesnapshot();
  resp_ok_begin();
  rf("\"state\":\"%s\",", s->decode.step != 0 ? "decoding" : s->encode.step != 0 ? "encoding" : "idle");
  append_files(*s);
  resp_ok_end();
}
void c_help(const jv&) { Notyet(); }
void c_describe(const jv&) { Notyet(); }
void c_config_get(const jv&) { Notyet(); }
void c_config_set(const jv&) { Notyet(); }
void c_qualitymap(const jv&) { Notyet(); }
void c_geom_plan(const jv&) { Notyet(); }
void c_geom_set(const jv&) { Notyet(); }

}  // namespace gs
