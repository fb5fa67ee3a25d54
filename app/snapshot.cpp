/*
 * Gathers the state of settings, scanner, decoder, encoder and file slots into one immutable
 * object that other threads can read. Publishsnapshot fills a new object from the globals and
 * swaps it in under a lock; Takesnapshot hands out a shared pointer to the newest one. A reader's
 * copy stays valid and unchanged after later publications. The globals are read without the lock,
 * so publishing belongs on the thread that changes them.
 */
#include "app/snapshot.h"

#include <algorithm>
#include <mutex>

#include "app/jobrunner.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "base/status.h"
#include "decoder/procdata.h"
#include "decoder/bitmapinput.h"
#include "encoder/geometry.h"
#include "encoder/printdata.h"
#include "fileproc/recovery.h"
#include "scanner/twain.h"

namespace gs {
namespace {

std::mutex snapshotlock;
// Starts as an empty snapshot, not null, so the first publication can read its serial and an early
// reader gets a valid object.
std::shared_ptr<const t_snapshot> newest = std::make_shared<const t_snapshot>();

t_settingsview Settingsnow() {
  // Values are matched by position: swapping two integers here would still compile.
  return {dpi,          dotpercent,          compression,    redundancy,  printheader, printborder, autosave,
          bestquality,  encryption,          opentext,       marginunits, marginleft,  marginright, margintop,
          marginbottom, gs_auto_pw_set != 0, gs_auto_outfile, recoverypages};
}

t_slotview Slotnow(int slot) {
  const t_fproc& fp = fproc[slot];
  t_slotview v;
  v.used = fp.busy != 0;
  if (!v.used) return v;
  // Assigns only the counters part of the view, leaving `used` as set above.
  static_cast<t_slotcounters&>(v) = Slotcounters(fp);
  v.recoverypages = Isrecoveryslot(slot);
  // The main loop's run keeps the list up to date page by page; a slot filled
  // by another run has it counted now.
  const t_outcome& o = Mainrun().Outcome();
  const int file = Mainrun().Fileofslot(slot);
  v.missingpages = file >= 0 ? o.files[static_cast<std::size_t>(file)].missingpages : Missingpages(fp);
  return v;
}

}  // namespace

void Publishsnapshot() {
  auto s = std::make_shared<t_snapshot>();
  s->settings = Settingsnow();
  s->scanner = {Twainstate(),    gs_scan_source_name, gs_scan_source,   gs_scan_list,
                gs_scan_default, gs_scan_cap_report,  gs_scan_raw_bytes};
  s->geometry = {geommode, geomlen, geompack, geomapplied, geomskipped};
  const t_procdata& pd = procdata;
  s->decode = {pd.step,        pd.posx,        pd.posy,        pd.nposx, pd.nposy, pd.ngood,     pd.nbad,  pd.nsuper,
               pd.orientation, pd.nrestored,   pd.blockborder, pd.xpeak, pd.ypeak, pd.xstep,     pd.ystep, pd.xangle,
               pd.yangle,      pd.sharpfactor, pd.cmean,       pd.cmin,  pd.cmax,  pd.maxdotsize};
  s->encode = {printdata.step, printdata.readsize, printdata.origsize, printdata.datasize,
               static_cast<std::uint32_t>(printdata.pagefiles.size())};
  for (int i = 0; i < NFILE; i++) s->slots[i] = Slotnow(i);
  const t_laststatus last = Getlaststatus();
  s->lastkind = last.kind;
  s->lasttext = last.text;
  // Locked only now, so readers wait for the swap and not for the gathering. The serial and the
  // job count build on `newest` and need the same lock.
  std::lock_guard<std::mutex> guard(snapshotlock);
  s->serial = newest->serial + 1;
  const auto running = [](const t_snapshot& v) { return v.decode.step != 0 || v.encode.step != 0; };
  // Counts changes from idle to running between publications: with a count of 3, an idle snapshot
  // followed by a running one gives 4, and further running ones keep 4.
  s->jobsstarted = newest->jobsstarted + (running(*s) && !running(*newest) ? 1 : 0);
  newest = std::move(s);
}

std::shared_ptr<const t_snapshot> Takesnapshot() {
  std::lock_guard<std::mutex> guard(snapshotlock);
  return newest;
}

}  // namespace gs
