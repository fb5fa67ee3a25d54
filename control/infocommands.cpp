// The commands that tell a client what the server is and what state the
// application is in. They answer from the newest snapshot at once, also while
// a job step runs.

#include <unistd.h>

#include "control/buildid.h"
#include "control/commandtable.h"
#include "app/mainloop.h"
#include "control/commands.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "control/manifest.h"
#include "control/responsewriter.h"
#include "control/server.h"

namespace gs {
namespace {

// Decoding is tested first, so it is the state shown should both steps be nonzero.
const char* Statename(const t_snapshot& s) {
  if (s.decode.step != 0) return "decoding";
  if (s.encode.step != 0) return "encoding";
  return "idle";
}

const char* Truth(bool value) { return value ? "true" : "false"; }

void Appendblockgeometry(const t_geometrystate& g) {
  rf("\"block_geometry\":{\"mode\":\"%s\",\"len\":%d,\"pagesize_mode\":\"%s\","
     "\"applied_during_last_encode\":%s,\"skipped_last_encode\":%s}",
     g.geommode != 0 ? "custom" : "default", g.geomlen, g.geompack != 0 ? "layout" : "default",
     Truth(g.geomapplied != 0), Truth(g.geomskipped != 0));
}

// Here as in Statename a nonzero step is what counts as active, so the two agree within one reply.
void Appenddecode(const t_decodeview& d) {
  rf("\"decode\":{\"active\":%s,\"step\":%d,\"posx\":%d,\"posy\":%d,\"nposx\":%d,\"nposy\":%d,\"ngood\":%d,"
     "\"nbad\":%d,\"nrestored\":%lu,\"nsuper\":%d,\"orientation\":%d}",
     Truth(d.step != 0), d.step, d.posx, d.posy, d.nposx, d.nposy, d.ngood, d.nbad,
     static_cast<unsigned long>(d.nrestored), d.nsuper, d.orientation);
}

void Appendencode(const t_encodeview& e) {
  // The casts match the sizes to %lu whatever integer type the view uses.
  rf("\"encode\":{\"active\":%s,\"step\":%d,\"readsize\":%lu,\"origsize\":%lu,\"datasize\":%lu}", Truth(e.step != 0),
     e.step, static_cast<unsigned long>(e.readsize), static_cast<unsigned long>(e.origsize),
     static_cast<unsigned long>(e.datasize));
}

}  // namespace

// Touches neither the snapshot nor the main thread, so an answer shows only that the server is
// serving requests.
void c_ping(const jv&) {
  resp_ok_begin();
  rstr("\"pong\":true");
  resp_ok_end();
}

void c_version(const jv&) {
  resp_ok_begin();
  rstr("\"app\":\"Glyphsafe\",\"version\":\"1.10\",\"build\":");
  rjsonstr(BUILD_ID);
  rstr(",\"protocol\":1");
  resp_ok_end();
}

void c_help(const jv&) {
  resp_ok_begin();
  rstr("\"summary\":");
  rjsonstr(
      "Glyphsafe control interface: a local program drives the encoding, decoding, printing and scanning jobs. "
      "Send newline-delimited JSON over the Unix domain socket (default $XDG_RUNTIME_DIR/GlyphsafeControl, named in "
      "the discovery file). Every response is one JSON line: {protocol,ok,cmd,result|error,elapsed_ms}.");
  rstr(",\"commands\":[");
  bool first = true;
  // Names are read from the command table, so a new row is listed here without a change.
  for (const t_commandrow& row : Commandtable()) {
    if (!first) rstr(",");
    first = false;
    rjsonstr(row.name);
  }
  rstr("],\"quickstart\":\"Run 'describe' for the full machine-readable manifest.\"");
  resp_ok_end();
}

void c_describe(const jv&) {
  resp_ok_begin();
  // The manifest is given the paths the server reports for itself, not the default named in the
  // help text.
  append_manifest(Controlsocketpath(), Controlfilepath());
  resp_ok_end();
}

void c_config_get(const jv&) {
  const auto s = Takesnapshot();
  resp_ok_begin();
  append_settings(*s);
  resp_ok_end();
}

void c_status(const jv&) {
  // One snapshot serves the settings, scanner, geometry, jobs, files and last message, so these
  // describe the same moment. Taking a second one further down could mix two states in a reply.
  const auto s = Takesnapshot();
  resp_ok_begin();
  rf("\"state\":\"%s\",", Statename(*s));
  append_settings(*s);
  // The scanner piece comes without braces, so they are written around it here; the commas between
  // pieces are written here too.
  rstr(",\"twain\":{");
  append_twain(*s);
  rstr("},");
  Appendblockgeometry(s->geometry);
  rstr(",");
  Appenddecode(s->decode);
  rstr(",");
  Appendencode(s->encode);
  rstr(",");
  append_files(*s);
  rf(",\"last_message\":{\"kind\":%d,\"text\":", s->lastkind);
  // Taken from the snapshot and not from the live status, but reworded as append_message does, so
  // a client meets the same text in both places.
  rjsonstr(Shownstatus(s->lasttext));
  rf("},\"server\":{\"pid\":%ld,\"pipe\":", static_cast<long>(::getpid()));
  rjsonstr(Controlsocketpath());
  rstr("}");
  // Requests that need the main thread are refused while it waits.
  const bool waiting = Questionwaiting();
  rf(",\"waiting_for_user\":%s,\"waiting\":", Truth(waiting));
  if (waiting)
    rjsonstr(QUESTION_TEXT);
  else
    rstr("null");
  resp_ok_end();
}

}  // namespace gs
