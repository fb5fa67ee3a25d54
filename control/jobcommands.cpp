// The job commands: decode, encode, print, save, stop, discard, quit. Each
// checks its parameters here, on the connection thread, against the newest
// snapshot, hands the start to the main thread (which checks the busy state
// again), and for the long jobs waits for the job's end.

#include "control/jobcommands.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/verifywritten.h"
#include "base/settings.h"
#include "base/status.h"
#include "control/commands.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "control/jobend.h"
#include "control/jsonreader.h"
#include "control/outcomejson.h"
#include "control/qualitymapreply.h"
#include "control/responsewriter.h"
#include "fileproc/recovery.h"

namespace gs {
namespace {

// Bounds each hand-over to the main thread except the read-back of "verify", which gets the
// request's own timeout. The wait for a job's end is separate: see DECODE_DEFAULT_MS and
// ENCODE_DEFAULT_MS.
constexpr int HANDOFF_MS = 15000;
constexpr int DECODE_DEFAULT_MS = 300000;
constexpr int ENCODE_DEFAULT_MS = 900000;
constexpr int STOP_WAIT_MS = 10000;
constexpr auto STOP_POLL = std::chrono::milliseconds(30);
constexpr std::size_t PAGELIST_BYTES = 65536;
constexpr std::size_t PAGELIST_ROOM = PAGELIST_BYTES - 301;  // a name is added while the list holds at most this

constexpr std::string_view BUSY_TEXT = "application is busy; poll status";
constexpr std::string_view DISPATCH_TEXT = "could not dispatch to main thread";

// Both flags are per thread, so they belong to the connection this thread serves; code run on the
// main thread would set another copy.
thread_local bool quitrequested = false;
thread_local bool ownjob = false;

bool Busy(const t_snapshot& s) { return s.decode.step != 0 || s.encode.step != 0; }
// Decoding wins should both steps be non-zero.
const char* Statename(const t_snapshot& s) {
  return s.decode.step != 0 ? "decoding" : s.encode.step != 0 ? "encoding" : "idle";
}

// A missing member or one of another kind counts as not confirmed. A non-zero number confirms like
// true does, so "confirm":1 passes.
bool Confirmed(const jv& request) { return jbool_param(jget(&request, "confirm")).value_or(false); }

// A string parameter; an empty text counts as missing.
std::optional<std::string> Textparam(const jv& request, std::string_view name) {
  const auto text = jstring_param(jget(&request, name));
  if (!text || text->empty()) return std::nullopt;
  return std::string(*text);
}

// Paths are never cut: a cut path could name another file.
bool Fits(const std::string& path) { return path.size() <= PATH_BYTES - 1; }

// True for a folder too; only c_decode relies on it, while encode and print go through
// Refusedinput.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Gives -1 for a missing, mistyped or out-of-range slot, so callers need one test. The number is
// truncated towards zero first: 2.7 means slot 2, and true means slot 1.
int Slotparam(const jv& request) {
  const auto slot = jint_param(jget(&request, "slot"));
  return slot && *slot >= 0 && *slot < NFILE ? *slot : -1;
}

// A path (or text) member, or null.
void Appendornull(const std::optional<std::string>& text) {
  if (text)
    rjsonstr(*text);
  else
    rstr("null");
}

// A question waiting for the user is reported as BUSY, since the client can try again later; the
// rest is INTERNAL. `windowtext` only decides whether a missing window gets its own wording.
void Dispatchfailure(int result, bool windowtext) {
  if (result == HANDOFF_QUESTION) return resp_error("BUSY", QUESTION_TEXT);
  resp_error("INTERNAL", windowtext && result == HANDOFF_NOWINDOW ? "main window not available" : DISPATCH_TEXT);
}


// Saves `slot` to `path` on the main thread and waits until it is done; also
// hands back where the restored file went (the path chosen on the main thread).
// With `sticky` the path stays the auto-save path afterwards (the save
// command), without it the one before comes back (a decode's save_to).
int Runsave(int slot, const std::string& path, std::string& saved, bool sticky) {
  // Owned by the lambda as well as by this call, so the string still exists if the wait ends
  // before the main thread gets to the save.
  auto where = std::make_shared<std::string>();
  const int result = Runonmainthread(
      [slot, path, where, sticky] {
        // Taken before the request, which puts `path` in its place.
        const std::string before = gs_auto_outfile;
        const int r = Controlrunrequest(REQ_SAVE, "", path.c_str(), slot);
        *where = outfile;
        // The old path comes back only while `path` is still the current one; a path set by
        // someone else in between is kept.
        if (!sticky && path == gs_auto_outfile) Copytext(gs_auto_outfile, sizeof gs_auto_outfile, before.c_str());
        return r;
      },
      HANDOFF_MS);
  // After a failed hand-off `saved` stays as the caller passed it, because the main thread may not
  // have written `where` at all.
  if (!Handofffailed(result)) saved = *where;
  return result;
}

// Starts a decode, encode or print job on the main thread and watches it.
int Startjob(int kind, const std::string& path, const std::string& path2, const std::shared_ptr<t_jobend>& end) {
  const int result =
      Runonmainthread([kind, path, path2, end] { return Startwatchedjob(kind, path, path2, end); }, HANDOFF_MS);
  // Set here and not inside the lambda: the flag is thread-local and has to land on the
  // connection's thread. A refused start leaves it alone.
  if (result == 0) Noteownjob();
  return result;
}

// The slot this decode completed: in use, complete, and short of complete
// before the page.
int Completedslot(const t_snapshot& s, const std::array<int, NFILE>& before) {
  // The lowest matching slot wins. For a file of 40 blocks, a slot that held 25 before and is
  // complete now matches; one that already held 40 does not, as 40 < 40 fails. An unused slot's -1
  // counts as 0.
  for (int i = 0; i < NFILE; i++)
    if (Completedbyjob(s.slots[i], before[i])) return i;
  return -1;
}

// `"pages":[...],`: every page the job read, with what it said and its blocks.
void Appendpages(const t_outcome& outcome) {
  // Written with its trailing comma, so another member has to follow in the reply.
  std::string pages = "\"pages\":[";
  for (std::size_t i = 0; i < outcome.pages.size(); i++) {
    if (i > 0) pages += ',';
    Appendpageoutcome(pages, outcome.pages[i], outcome);
  }
  pages += "],";
  rstr(pages);
}

std::string Basename(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A member given in a kind its rule does not take is refused, naming it:
// true when the refusal was written.
bool Refusedkind(const jv& request, std::string_view name, bool integer) {
  const jv* value = jget(&request, name);
  // A missing member is no error; the caller's default applies.
  if (value == nullptr) return false;
  // jint_param turns NaN and numbers beyond int into INT_MIN, so that value is refused as well:
  // 3000000000 gets the "expects an integer" reply instead of becoming a negative timeout.
  const bool fits = integer ? jint_param(value).has_value() && jint_param(value) != INT_MIN : value->type == JV_STRING;
  if (fits) return false;
  resp_error("BAD_REQUEST", "'" + std::string(name) + (integer ? "' expects an integer" : "' expects a string"), "key",
             name);
  return true;
}

// An input the encoder can open: a readable file, not a folder. True when the
// refusal was written.
bool Refusedinput(const std::string& path) {
  struct stat st {};
  // The order decides the answer: a path that cannot be looked up is NOT_FOUND, and the folder
  // test precedes access() because a folder can be readable too.
  if (::stat(path.c_str(), &st) != 0) {
    resp_error("NOT_FOUND", "input file not found", "path", path);
  } else if (S_ISDIR(st.st_mode)) {
    resp_error("UNSUPPORTED", "input is a folder, not a file: " + path, "path", path);
  } else if (::access(path.c_str(), R_OK) != 0) {
    resp_error("BAD_REQUEST", "cannot read " + path + ": " + std::strerror(errno), "path", path);
  } else {
    return false;
  }
  return true;
}

// The folder the pages go to must be there and take new files. True when the
// refusal was written.
bool Refusedoutput(const std::string& out) {
  const std::string folder = std::filesystem::path(out).parent_path().string();
  // A bare name such as "page.bmp" has no parent part and goes to the current folder;
  // "/tmp/x/page.bmp" gives "/tmp/x".
  const std::string where = folder.empty() ? "." : folder;
  struct stat st {};
  if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    resp_error("NOT_FOUND", "output folder not found: " + where, "path", out);
  } else if (::access(where.c_str(), W_OK | X_OK) != 0) {
    resp_error("BAD_REQUEST", "cannot create pages in " + where + ": " + std::strerror(errno), "path", out);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Reads and clears in one step, so one quit is reported once.
bool Takequitrequest() { return std::exchange(quitrequested, false); }

void Noteownjob() { ownjob = true; }

// The flag is cleared lazily: it stays set after the job until a call here finds the newest
// snapshot idle.
bool Ownjobrunning() {
  if (ownjob && !Busy(*Takesnapshot())) ownjob = false;
  return ownjob;
}

// Starts the decode and waits for its end, then builds the reply from what Filljobend stored. If
// the wait runs out, the job goes on and the reply is still a success, with "timeout":true, the
// newest snapshot, and null for "outcome".
void c_decode(const jv& request) {
  const auto file = Textparam(request, "file");
  if (!file) return resp_error("BAD_REQUEST", "missing 'file'");
  if (!Fits(*file)) return resp_error("BAD_REQUEST", "file path too long");
  // Checked before the values are read, because Textparam would take a mistyped save_to as missing
  // and value_or would quietly put the default timeout in place of a mistyped one.
  if (Refusedkind(request, "save_to", false) || Refusedkind(request, "timeout_ms", true)) return;
  const auto saveto = Textparam(request, "save_to");
  if (saveto && !Fits(*saveto)) return resp_error("BAD_REQUEST", "save_to path too long");
  const int timeout = jint_param(jget(&request, "timeout_ms")).value_or(DECODE_DEFAULT_MS);
  if (Busy(*Takesnapshot())) return resp_error("BUSY", "application is busy (decoding/encoding); poll status");
  if (!Exists(*file)) return resp_error("NOT_FOUND", "input file not found", "path", *file);

  // Shared with the callback that fills it on the main thread, which may run long after this
  // command gave up waiting.
  auto end = std::make_shared<t_jobend>();
  // save_to travels as the second path and serves as the auto-save path while the decode runs; an
  // empty text leaves the auto-save path as it is.
  const int result = Startjob(REQ_DECODE, *file, saveto.value_or(""), end);
  if (result == HANDOFF_BUSY) return resp_error("BUSY", "application is busy (decoding/encoding); poll status");
  // Failures of the hand-over come first; what is left non-zero after this is the decode request's
  // own refusal.
  if (Handofffailed(result)) return Dispatchfailure(result, true);
  if (result != 0) {
    // The decoder took nothing from the file: the job never started.
    const std::string why = Getlaststatus().text;
    return resp_error("UNSUPPORTED", why.empty() ? "cannot read " + *file : *file + ": " + why, "path", *file);
  }
  const bool ended = Waitjobend(*end, timeout);
  // Only a reference so far. The main thread may still be filling the outcome, so `ended` has to
  // be tested before anything is read through it.
  const auto& pages = end->outcome.pages;
  if (ended && !end->stopped && !pages.empty() &&
      std::none_of(pages.begin(), pages.end(), [](const t_pageoutcome& p) { return p.started; })) {
    // Its pages were read apart and none could be: the job never started.
    const std::string why = pages.front().error;
    return resp_error("UNSUPPORTED", why.empty() ? "cannot read " + *file : *file + ": " + why, "path", *file);
  }
  // The snapshot taken as the job ended is preferred to the newest one, which may already show
  // another job's work.
  const std::shared_ptr<const t_snapshot> s = ended ? end->snapshot : Takesnapshot();
  resp_ok_begin();
  rf("\"started\":true,\"timeout\":%s,", ended ? "false" : "true");
  const t_outcome* outcome = ended ? &end->outcome : nullptr;
  std::string pageblocks;
  if (outcome != nullptr && !outcome->pages.empty()) {
    pageblocks = ",";
    Appendpageblocks(pageblocks, outcome->pages.back().blocks);
  }
  append_page(s->decode, pageblocks);
  append_message();
  rstr(",");
  append_files(*s, end->before);
  rstr(",");
  if (outcome != nullptr) Appendpages(*outcome);
  append_geometry(*s);
  rstr(",");
  // The stored map goes with the stored snapshot; the live one is used only while the job still
  // runs.
  if (ended)
    append_quality_map_cells(end->qualitymap, end->qualitynx, end->qualityny);
  else
    append_quality_map();

  std::optional<std::string> saved, saveerror;
  // Stays -1 without save_to, after a timeout, or when no slot was completed, and then no save is
  // tried. A file the decoder saved itself is covered by the branch below.
  const int slot = saveto && ended ? Completedslot(*s, end->before) : -1;
  if (slot >= 0) {
    std::string where;
    // Not sticky: save_to holds for this decode only, so the auto-save path in force before
    // returns.
    const int r = Runsave(slot, *saveto, where, false);
    // A failed save does not turn the reply into an error. Its cause goes to "save_error", with
    // the last status text cut to 255 bytes where neither a busy program nor an open question
    // explains it.
    if (r == 0)
      saved = where;
    else
      saveerror = r == HANDOFF_BUSY       ? std::string(BUSY_TEXT)
                  : r == HANDOFF_QUESTION ? std::string(QUESTION_TEXT)
                                          : Getlaststatus().text.substr(0, 255);
  } else if (ended && Getlaststatus().text.find("File saved") != std::string::npos && !end->outfile.empty()) {
    saved = end->outfile;  // saved by the decoder itself (autosave)
  }
  rstr(",\"saved\":");
  Appendornull(saved);
  rf(",\"stopped\":%s,\"outcome\":", ended && end->stopped ? "true" : "false");
  // A completed slot counts as restored even if writing it failed: "outcome" tells about the
  // decode, "save_error" about the file.
  if (ended)
    rjsonstr(Decodeoutcome(*end, *s, slot >= 0 || saved.has_value()));
  else
    rstr("null");
  rstr(",\"save_error\":");
  if (saveerror) {
    rstr("{\"kind\":2,\"text\":");
    rjsonstr(*saveerror);
    rstr("}");
  } else {
    rstr("null");
  }
  resp_ok_end();
}

// Settles the final output path first, then starts the job, waits, lists the pages written and, on
// request, has them read back. Unlike a decode, a wait that runs out is answered with a TIMEOUT
// error; the job itself is not stopped.
void c_encode(const jv& request) {
  const auto file = Textparam(request, "file");
  if (!file) return resp_error("BAD_REQUEST", "missing 'file'");
  if (!Fits(*file)) return resp_error("BAD_REQUEST", "file path too long");
  auto out = Textparam(request, "out");
  if (!out) return resp_error("BAD_REQUEST", "missing 'out'");
  if (Refusedkind(request, "timeout_ms", true)) return;
  const int timeout = jint_param(jget(&request, "timeout_ms")).value_or(ENCODE_DEFAULT_MS);
  const jv* verifyparam = jget(&request, "verify");
  // Three cases: missing means false, a boolean or number gives its truth value, and anything else
  // leaves it empty and is refused on the next line.
  const std::optional<bool> verify = verifyparam == nullptr ? std::optional<bool>(false) : jbool_param(verifyparam);
  if (!verify) return resp_error("BAD_REQUEST", "'verify' must be true or false", "key", "verify");
  if (Refusedinput(*file)) return;
  if (Busy(*Takesnapshot())) return resp_error("BUSY", BUSY_TEXT);
  // A folder receives the input's base name with ".bmp".
  std::error_code error;
  // The overload with an error code does not throw for a path it cannot look up; that path is then
  // taken as a file name. back() needs a non-empty text, which Textparam ensures.
  if (out->back() == '/' || std::filesystem::is_directory(*out, error)) {
    // Only the last extension is dropped: input "/a/data.tar.gz" with out "/b" gives
    // "/b/data.tar.bmp".
    if (out->back() != '/') *out += '/';
    *out += std::filesystem::path(*file).stem().string() + ".bmp";
  }
  // Tested only now, since the name added for a folder may push the path over the limit.
  if (!Fits(*out)) return resp_error("BAD_REQUEST", "out path too long");
  if (Refusedoutput(*out)) return;

  auto end = std::make_shared<t_jobend>();
  const int result = Startjob(REQ_ENCODE, *file, *out, end);
  if (result == HANDOFF_BUSY) return resp_error("BUSY", BUSY_TEXT);
  if (result != 0) return Dispatchfailure(result, false);
  // Waitjobend saw `ended` under the lock, so from here on the fields of `end` are complete and
  // can be read without it.
  if (!Waitjobend(*end, timeout)) return resp_error("TIMEOUT", "encoding did not finish in time");

  resp_ok_begin();
  rstr("\"started\":true,\"output\":{\"pattern\":");
  rjsonstr(*out);
  rstr(",\"pages\":[");
  std::size_t listed = 0;
  int count = 0;
  unsigned long bytes = 0;
  for (const std::string& page : end->pagefiles) {
    // Tested before a name is added, so the last one may run past the mark: at 65235 another name
    // still goes in, at 65236 the list ends.
    if (listed > PAGELIST_ROOM) break;
    const std::string name = Basename(page);
    rstr(count > 0 ? "," : "");
    rjsonstr(name);
    // The 3 covers the two quotes and the comma.
    listed += name.size() + 3;
    count++;
    struct stat st {};
    // A page whose size cannot be read stays in the list and in the count but adds no bytes.
    if (::stat(page.c_str(), &st) == 0) bytes += static_cast<unsigned long>(st.st_size);
  }
  // Both numbers cover the names listed above.
  rf("],\"count\":%d,\"bytes\":%lu},", count, bytes);
  if (count > 0) {
    rf("\"data\":{\"origsize\":%lu,\"datasize\":%lu},", static_cast<unsigned long>(end->snapshot->encode.origsize),
       static_cast<unsigned long>(end->snapshot->encode.datasize));
  }
  append_message();
  rf(",\"stopped\":%s,\"outcome\":", end->stopped ? "true" : "false");
  rjsonstr(Encodeoutcome(*end, count));
  // Read back on the main thread, which owns the decoder, as a user would.
  rstr(",\"verify\":");
  // Pages of a job that did not run through are not read back; "verify" is then null, as when it
  // was not asked for.
  if (*verify && end->finished) {
    auto readback = std::make_shared<t_verifyresult>();
    const std::vector<std::string> files = end->pagefiles;
    const std::string original = *file;
    // The request's timeout is used a second time here, so with timeout_ms 60000 the command may
    // wait a minute for the job and another for the read-back.
    const int handed = Runonmainthread(
        [readback, files, original] {
          *readback = Verifywritten(files, original);
          // With 0 as the lambda's only result, a non-zero `handed` can only come from the
          // hand-over. Whether the file was restored is told by `readback` alone.
          return 0;
        },
        timeout);
    if (handed != 0) {
      *readback = {false, handed == HANDOFF_TIMEOUT    ? "reading back did not finish in time"
                          : handed == HANDOFF_QUESTION ? std::string(QUESTION_TEXT)
                                                       : std::string(BUSY_TEXT)};
    }
    rf("{\"restored\":%s,\"reason\":", readback->restored ? "true" : "false");
    if (readback->restored) {
      rstr("null}");
    } else {
      rjsonstr(readback->reason);
      rstr("}");
    }
  } else {
    rstr("null");
  }
  resp_ok_end();
}

// Runs like an encode without an output path or read-back, and shares its default timeout.
// Confirmation is asked for before anything else is looked at.
void c_print(const jv& request) {
  if (!Confirmed(request)) return resp_error("NEEDS_CONFIRM", "printing is physical; set \"confirm\":true");
  const auto file = Textparam(request, "file");
  if (!file) return resp_error("BAD_REQUEST", "missing 'file'");
  if (!Fits(*file)) return resp_error("BAD_REQUEST", "file path too long");
  if (Refusedkind(request, "timeout_ms", true)) return;
  const int timeout = jint_param(jget(&request, "timeout_ms")).value_or(ENCODE_DEFAULT_MS);
  if (Refusedinput(*file)) return;
  if (Busy(*Takesnapshot())) return resp_error("BUSY", BUSY_TEXT);

  auto end = std::make_shared<t_jobend>();
  const int result = Startjob(REQ_PRINT, *file, "", end);
  if (result == HANDOFF_BUSY) return resp_error("BUSY", BUSY_TEXT);
  if (result != 0) return Dispatchfailure(result, false);
  if (!Waitjobend(*end, timeout)) return resp_error("TIMEOUT", "printing did not finish in time");
  resp_ok_begin();
  // Sent only when the job ran through; why not is in "message".
  rf("\"sent\":%s,", end->finished ? "true" : "false");
  append_message();
  rf(",\"stopped\":%s,\"outcome\":", end->stopped ? "true" : "false");
  // The count matters only for an unfinished job: above 0 it gives "partly_written", at 0
  // "stopped" or "failed".
  rjsonstr(Encodeoutcome(*end, static_cast<int>(end->pagefiles.size())));
  resp_ok_end();
}

// Saves a complete file from its slot under a path that stays the auto-save path afterwards. The
// slot's state is tested before the busy state, so a client learns of an unusable slot even while
// a job runs.
void c_save(const jv& request) {
  const int slot = Slotparam(request);
  if (slot < 0) return resp_error("BAD_REQUEST", "invalid 'slot'");
  const auto file = Textparam(request, "file");
  if (!file) return resp_error("BAD_REQUEST", "missing 'file'");
  if (!Fits(*file)) return resp_error("BAD_REQUEST", "file path too long");
  // Holding the pointer keeps `v` valid when the main thread publishes a newer snapshot meanwhile.
  const std::shared_ptr<const t_snapshot> s = Takesnapshot();
  const t_slotview& v = s->slots[slot];
  if (!v.used) return resp_error("NOT_FOUND", "no file in this slot");
  if (!Complete(v))
    return resp_error("UNSUPPORTED", "file is not complete yet (see status.files[].rempages)");
  if (v.recoverypages) return resp_error("UNSUPPORTED", RECOVERYHELD_TEXT);
  if (Busy(*s)) return resp_error("BUSY", BUSY_TEXT);

  std::string where;
  const int result = Runsave(slot, *file, where, true);
  if (result == HANDOFF_BUSY) return resp_error("BUSY", BUSY_TEXT);
  if (result == HANDOFF_QUESTION) return resp_error("BUSY", QUESTION_TEXT);
  // Any other failure is still answered as a success, with "saved":null and the message to explain
  // it.
  resp_ok_begin();
  if (result == 0) {
    rstr("\"saved\":");
    rjsonstr(where);
  } else {
    rstr("\"saved\":null,");
    append_message();
  }
  resp_ok_end();
}

// Asks for the stop, then polls the snapshots until both jobs are idle or 10 seconds have passed.
// "stopped":true says that the request was taken; whether the work has really ended is told by
// "state".
void c_stop(const jv&) {
  // Copied before the stop is sent; later it might already read "idle".
  const std::string was = Statename(*Takesnapshot());
  const int result = run_main_t(REQ_STOP, nullptr, nullptr, 0, HANDOFF_MS);
  if (result != 0) return Dispatchfailure(result, false);
  // The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_WAIT_MS);
  while (Busy(*Takesnapshot()) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(STOP_POLL);
  resp_ok_begin();
  rstr("\"stopped\":true,\"was\":");
  rjsonstr(was);
  rstr(",\"state\":");
  rjsonstr(Statename(*Takesnapshot()));
  resp_ok_end();
}

// Drops what a slot has gathered, so it needs confirmation, a used slot and an idle program,
// tested in that order.
void c_discard(const jv& request) {
  if (!Confirmed(request)) return resp_error("NEEDS_CONFIRM", "set \"confirm\":true to discard the decoded data");
  const int slot = Slotparam(request);
  if (slot < 0) return resp_error("BAD_REQUEST", "invalid 'slot'");
  const std::shared_ptr<const t_snapshot> s = Takesnapshot();
  if (!s->slots[slot].used) return resp_error("NOT_FOUND", "no file in this slot");
  if (Busy(*s)) return resp_error("BUSY", BUSY_TEXT);
  const int result = run_main_t(REQ_DISCARD, nullptr, nullptr, slot, HANDOFF_MS);
  if (result == HANDOFF_BUSY) return resp_error("BUSY", BUSY_TEXT);
  if (result != 0) return Dispatchfailure(result, false);
  resp_ok_begin();
  rf("\"discarded\":true,\"slot\":%d", slot);
  resp_ok_end();
}

void c_quit(const jv& request) {
  if (!Confirmed(request)) return resp_error("NEEDS_CONFIRM", "set \"confirm\":true to close the application");
  resp_ok_begin();
  rstr("\"closing\":true");
  resp_ok_end();
  // Only noted here, after the reply is complete. The connection loop collects it through
  // Takequitrequest and sends the reply before the program ends.
  quitrequested = true;
}

}  // namespace gs
