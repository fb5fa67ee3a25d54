#include "control/manifest.h"

#include "control/commandtable.h"
#include "control/connection.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"
#include "control/server.h"

namespace gs {
namespace {

// The manifest is compact JSON: no blank between tokens.
constexpr const char* CONVENTIONS =
    R"m("conventions":{"response":"{protocol,ok,cmd,id?,result|error,elapsed_ms}","error_codes":["BAD_REQUEST","UNKNOWN_COMMAND","NOT_FOUND","BUSY","TIMEOUT","INTERNAL","NEEDS_CONFIRM","UNSUPPORTED"],"paths":"POSIX path strings, absolute or relative to the server's working directory; write them as ordinary JSON strings (a backslash or a quote in a name is escaped as in any JSON string)","note_busy":"decode/encode/print/save return BUSY while another job runs; poll status until state is idle","note_confirm":"print, discard and quit require \"confirm\":true","quality_values":"0=good, 1..16=bytes corrected by ECC, 17=unreadable, null=no frame/not evaluated","note_errors":"a request whose job could not start at all (no such file, not an image, an output that cannot be created, no scanner, a bad value) answers ok:false with a code and a message naming the path or key; a job that ran answers ok:true with an outcome member","outcome_values":{"decode":["restored","page_read","page_failed","incomplete","stopped"],"encode":["written","partly_written","stopped","failed"],"print":["written","partly_written","stopped","failed"]},"note_window":"while the window waits for its user (a question it asked), requests that need the main thread answer BUSY with \"waiting for the user at the window\" and status.waiting_for_user is true")m";

constexpr const char* WORKFLOWS_STATE =
    R"m("workflows":["one-by-one decode: for each scan {\"cmd\":\"decode\",\"file\":...}; read page.good/bad, outcome and message; when a file completes, files[].complete is true (see also save_to).","sweep setup: config.set {dpi,dotpercent,redundancy,compression} then encode.","page geometry: config.set {margin_units,margin_left,margin_right,margin_top,margin_bottom} (live; persist:true keeps them) then geom.plan/encode.","scan: scan.list -> scan.source {source} -> place sheet on bed -> scan -> status/qualitymap; multi-page files: scan each sheet (blocks accumulate like decode).","digital roundtrip test: encode file -> decode produced bitmaps -> compare restored bytes with original.","physical roundtrip: encode + print (confirm) -> scan -> decode -> compare.","watching a job: a second connection sends watch and reads one line per progress change, page and file event until the job ends."],"state_model":{"state":"idle|decoding|encoding","decode_stats":"procdata ngood/nbad/nrestored are per-page; files[].goodblocks etc. accumulate per file"})m";

void Appendparam(const t_paramrow& p) {
  rstr("{\"name\":");
  rjsonstr(p.name);
  rstr(",\"type\":");
  rjsonstr(p.type);
  if (p.required) rstr(",\"required\":true");
  if (!p.defaultvalue.empty()) {
    rstr(",\"default\":");
    rstr(p.defaultvalue);
  }
  if (!p.limits.empty()) {
    rstr(",");
    rstr(p.limits);
  }
  if (!p.notes.empty()) {
    rstr(",\"notes\":");
    rjsonstr(p.notes);
  }
  rstr("}");
}

void Appendcommand(const t_commandrow& c) {
  rstr("{\"name\":");
  rjsonstr(c.name);
  rstr(",\"summary\":");
  rjsonstr(c.summary);
  rstr(",\"params\":[");
  for (std::size_t i = 0; i < c.params.size(); i++) {
    if (i > 0) rstr(",");
    Appendparam(c.params[i]);
  }
  rstr("]");
  if (!c.example.empty()) {
    rstr(",\"example\":");
    rstr(c.example);
  }
  if (!c.notename.empty()) {
    rstr(",");
    rjsonstr(c.notename);
    rstr(":");
    rjsonstr(c.notetext);
  }
  rstr("}");
}

}  // namespace

void append_manifest(std::string_view socketpath, std::string_view discoveryfile) {
  rstr(R"("protocol":1,"transport":{"type":"unix-socket","name":)");
  rjsonstr(socketpath);
  rstr(R"(,"framing":"newline-delimited JSON, one request per line, one response line per request","discovery_file":)");
  rjsonstr(discoveryfile);
  rstr("},");
  rstr(CONVENTIONS);
  // The conventions object is still open: the limits close it.
  rf(",\"limits\":{\"request_bytes\":%zu,\"request_values\":%zu,\"connections\":%d,\"idle_close_s\":%d}}",
     LINE_LIMIT, JV_MAX_VALUES, MAX_CONNECTIONS, Controlidleseconds());
  rstr(",\"commands\":[");
  bool first = true;
  for (const t_commandrow& c : Commandtable()) {
    if (!first) rstr(",");
    first = false;
    Appendcommand(c);
  }
  rstr("],");
  rstr(WORKFLOWS_STATE);
}

}  // namespace gs
