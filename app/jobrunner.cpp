#include "app/jobrunner.h"

#include <chrono>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/pageahead.h"
#include "decoder/procdata.h"
#include "decoder/scanahead.h"
#include "decoder/scanpages.h"
#include "encoder/printdata.h"
#include "fileproc/fileproc.h"
#include "fileproc/saverestored.h"

namespace gs {
namespace {

constexpr int PASSWORD_TRIES = 3;
// Pages the main loop's run remembers: enough for any job a front end waits for.
constexpr std::size_t MAINRUN_PAGES = 4096;
constexpr std::string_view BADPASSWORD_TEXT = "Invalid password, please try again";
// Turns of about 10 ms for which the page set-up may wait for memory.
constexpr int LAYOUT_RETRIES = 100;
constexpr auto LAYOUT_WAIT = std::chrono::milliseconds(10);

}  // namespace

bool Pagewaiting() { return Scanpagespending(); }

int Readnextpage(const std::string& input) {
  return Pagewaiting() ? Decodenextscanpage() : Decodebitmap(input.c_str());
}

t_decoderun::t_decoderun(t_decodehooks hooks) : hooks_(std::move(hooks)), watch_(Listener()) {
  recorder_.Restoreonce(hooks_.restoreonce);
}

t_decoderun::~t_decoderun() = default;

t_jobwatch t_decoderun::Listener() {
  t_jobwatch watch;
  watch.status = [this](const char* text, int percent) {
    const bool fresh = recorder_.Onstatus(text, percent);
    const bool verdict = percent < 0 || (percent == 0 && recorder_.Collecting());
    if (fresh && !verdict && text[0] != '\0' && recorder_.Haspage() && hooks_.progress) hooks_.progress(text, percent);
  };
  watch.fileinfo = [this](int slot, const t_fproc* fp) {
    if (fp != nullptr) recorder_.Onfileinfo(slot, *fp);
  };
  return watch;
}

void t_decoderun::Openpage(const std::string& path) {
  if (hooks_.keeppages > 0) recorder_.Trim(hooks_.keeppages - 1);
  recorder_.Select(recorder_.Addpage(path));
  open_ = true;
  stepped_ = false;
}

// The page of a job that was started: which of its file's sheets it is.
bool t_decoderun::Decodetaken(int started) {
  const t_scanposition at = Lastscanposition();
  recorder_.Setsheet(at.page, at.pages);
  recorder_.Setstarted(started == 0);
  return started == 0;
}

void t_decoderun::Endpage() {
  if (procdata.superblock.addr != 0 && recorder_.Current().started) recorder_.Current().page = procdata.superblock.page;
  recorder_.Collect(true);
  recorder_.Endpage();
  Askpasswords();
  open_ = false;
}

// A wrong password may be given again, when the front end asks for it.
void t_decoderun::Askpasswords() {
  if (!hooks_.askagain) return;
  t_outcome& o = recorder_.Outcome();
  for (std::size_t i = 0; i < o.files.size(); i++) {
    const int slot = o.files[i].slot;
    if (!o.files[i].open || !Complete(o.files[i].last) || (o.files[i].last.mode & MODE_ENCRYPTED) == 0) continue;
    for (int tries = 1; tries < PASSWORD_TRIES && o.files[i].open && fproc[slot].busy != 0 &&
                        (fproc[slot].mode & MODE_ENCRYPTED) != 0 && Getlaststatus().text == BADPASSWORD_TEXT &&
                        hooks_.askagain(o.files[i]);
         tries++) {
      Saverestoredfile(slot, 0);
    }
  }
}

void t_decoderun::Run(std::span<const std::string> inputs) {
  // Two pages at most are held: the job, whose cells are read, and the
  // next, read from its file and searched meanwhile; the files' pages in
  // other formats are decoded further ahead, within a bound in bytes.
  Readscansahead(std::vector<std::string>(inputs.begin(), inputs.end()));
  std::size_t input = 0;
  auto more = [&] { return input < inputs.size() || Pagewaiting(); };
  t_pageahead ahead;
  std::size_t aheadpage = 0;
  auto readahead = [&] {
    const std::string path = inputs[input];
    aheadpage = recorder_.Addpage(path);
    ahead.Start([path] { return Readnextpage(path); });
  };
  if (more()) readahead();
  bool goon = true;
  while (goon && ahead.Holding()) {
    recorder_.Select(aheadpage);
    open_ = true;
    const bool started = Decodetaken(ahead.Take(procdata));
    if (!Pagewaiting()) input++;
    if (more()) readahead();
    while (started && procdata.step != 0) {
      if (hooks_.cancelled && hooks_.cancelled()) {
        Stopbitmapdecoding(procdata);
        goon = false;
        break;
      }
      recorder_.Collect(procdata.step == 8);
      Nextdataprocessingstep(procdata);
    }
    Endpage();
    if (hooks_.pagedone && !hooks_.pagedone(recorder_.Outcome(), recorder_.Currentindex())) goon = false;
    recorder_.Deselect();
  }
  if (ahead.Holding()) {
    // The page read ahead of a run that was ended is never decoded.
    t_procdata dropped;
    ahead.Take(dropped);
    Freeprocdata(dropped);
    recorder_.Droplastpage();
  }
  if (!goon) Dropscanpages();
  Stopreadingahead();
  recorder_.Finish();
}

bool t_decoderun::Startwaitingpage() {
  if (!Pagewaiting()) return false;
  Settle();
  const t_outcome& o = recorder_.Outcome();
  Openpage(o.pages.empty() ? std::string(inbmp) : o.pages.back().path);
  if (!Decodetaken(Decodenextscanpage())) Settle();
  return true;
}

int t_decoderun::Startinput(const char* path) {
  Settle();
  Openpage(path != nullptr ? path : "");
  const int started = Decodebitmap(path);
  if (!Decodetaken(started)) Settle();
  return started;
}

void t_decoderun::Step() {
  // A page stopped from outside, and another started in its place.
  if (open_ && stepped_ && procdata.step == 1) Closepage();
  if (!open_ && procdata.step != 0) {
    // A job started by someone else (a dialog, a control command).
    Openpage(inbmp);
    Decodetaken(0);
  }
  recorder_.Collect(procdata.step == 8);
  const int before = procdata.step;
  Nextdataprocessingstep(procdata);
  // A page read apart that could not be read was never decoded.
  if (before == STEP_READPAGE && procdata.step == 0) recorder_.Setstarted(false);
  stepped_ = true;
  if (procdata.step == 0) Settle();
}

void t_decoderun::Settle() {
  if (open_ && procdata.step == 0) Closepage();
}

void t_decoderun::Closepage() {
  Endpage();
  if (hooks_.pagedone) hooks_.pagedone(recorder_.Outcome(), recorder_.Currentindex());
  recorder_.Deselect();
}

t_decoderun& Mainrun() {
  static t_decoderun run([] {
    t_decodehooks hooks;
    hooks.restoreonce = false;
    hooks.keeppages = MAINRUN_PAGES;
    return hooks;
  }());
  return run;
}

t_encodeoutcome Runencodejob(t_printdata& pd, const t_encodehooks& hooks) {
  t_encodeoutcome out;
  bool warnedplain = false;
  int layoutretries = 0;
  while (pd.step != 0) {
    if (hooks.cancelled && hooks.cancelled()) {
      Stopprinting(pd);
      out.stopped = true;
      break;
    }
    const int before = pd.step;
    const int encryptionbefore = pd.encryption;
    Nextdataprintingstep(pd);
    // The page bitmap is retried while memory is short; with nobody to press
    // Stop, give up after a while instead of spinning for ever.
    if (before == 6 && pd.step == 6) {
      if (++layoutretries > LAYOUT_RETRIES) {
        Stopprinting(pd);
        break;
      }
      std::this_thread::sleep_for(LAYOUT_WAIT);
    }
    if (before == 5 && encryptionbefore != 0 && pd.encryption == 0 && pd.step != 0 && !warnedplain) {
      if (hooks.warning) hooks.warning("the password is empty: the pages are not encrypted");
      warnedplain = true;
    }
  }
  out.written = pd.finished != 0 && !out.stopped;
  return out;
}

}  // namespace gs
