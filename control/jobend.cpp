#include "control/jobend.h"

#include <algorithm>
#include <chrono>

#include "app/jobstate.h"
#include "app/jobrunner.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "decoder/qualitymap.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

// Unless someone set another path meanwhile.
void Restoreautosave(t_jobend& end) {
  if (!end.restoreautosave) return;
  end.restoreautosave = false;
  if (end.autosavedecode == gs_auto_outfile) Copytext(gs_auto_outfile, sizeof gs_auto_outfile, end.autosavebefore.c_str());
}

}  // namespace

void Filljobend(t_jobend& end) {
  Restoreautosave(end);
  t_decoderun& run = Mainrun();
  run.Settle();  // a page stopped from outside has ended
  t_outcome outcome;
  const t_outcome& all = run.Outcome();
  outcome.files = all.files;
  const std::size_t first = end.firstpage > run.Forgotten() ? end.firstpage - run.Forgotten() : 0;
  if (first < all.pages.size())
    outcome.pages.assign(all.pages.begin() + static_cast<std::ptrdiff_t>(first), all.pages.end());
  Publishsnapshot();
  std::shared_ptr<const t_snapshot> snapshot = Takesnapshot();
  int nx = 0, ny = 0;
  std::vector<std::uint8_t> map;
  if (Controlexportqualitymap(nullptr, 0, &nx, &ny) >= 0 && nx > 0 && ny > 0) {
    map.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    const int copied = Controlexportqualitymap(map.data(), static_cast<int>(map.size()), &nx, &ny);
    if (copied < 0) nx = ny = 0;
    map.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
  } else {
    nx = ny = 0;
  }
  {
    std::lock_guard<std::mutex> guard(end.lock);
    end.snapshot = std::move(snapshot);
    end.qualitymap = std::move(map);
    end.qualitynx = nx;
    end.qualityny = ny;
    end.pagefiles = printdata.pagefiles;
    end.finished = printdata.finished != 0;
    end.outfile = outfile;
    end.stopped = Stopsdone() != end.stopsbefore;
    end.outcome = std::move(outcome);
    end.filessaved = run.Filessaved() - end.savedbefore;
    end.ended = true;
  }
  end.endedsignal.notify_all();
}

void Watchjobend(const std::shared_ptr<t_jobend>& end) {
  Whenidle([end] { Filljobend(*end); });
}

namespace {
int clientjobs = 0;  // main thread
}  // namespace

void Notejobstart(t_jobend& end) {
  end.before = Slotndata(*Takesnapshot());
  end.stopsbefore = Stopsdone();
  end.firstpage = Mainrun().Pagesread();
  end.savedbefore = Mainrun().Filessaved();
}

int Startwatchedjob(int kind, const std::string& path, const std::string& path2, const std::shared_ptr<t_jobend>& end) {
  Notejobstart(*end);
  if (kind == REQ_DECODE && !path2.empty() && !Jobpending()) {
    end->restoreautosave = true;
    end->autosavebefore = gs_auto_outfile;
    end->autosavedecode = path2;
  }
  const int result = Controlrunrequest(kind, path.c_str(), path2.c_str(), 0);
  if (result == 0) {
    clientjobs++;
    Whenidle([end] {
      clientjobs--;
      Filljobend(*end);
    });
  } else {
    Restoreautosave(*end);
  }
  return result;
}

bool Controlclientjob() { return clientjobs > 0; }

// The predicate also covers a job that ended before the wait began. A negative timeout counts as
// 0.
bool Waitjobend(t_jobend& end, int timeout_ms) {
  std::unique_lock<std::mutex> guard(end.lock);
  return end.endedsignal.wait_for(guard, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                                  [&end] { return end.ended; });
}

bool Completedbyjob(const t_slotview& v, int before) {
  return v.used && !v.recoverypages && Complete(v) && std::max(before, 0) < v.nblock;
}

// What became of a decode that ran: the file it completed, a page that gave
// nothing, a file whose pages are all read yet still lacks blocks, or a page
// read towards a file that waits for more.
const char* Decodeoutcome(const t_jobend& end, const t_snapshot& s, bool restored) {
  if (end.stopped) return "stopped";
  // A file the job completed is in its slot still, or was saved by the job.
  restored = restored || end.filessaved > 0;
  for (int i = 0; i < NFILE && !restored; i++) restored = Completedbyjob(s.slots[i], end.before[i]);
  if (restored) return "restored";
  // By the job's pages where the record has them (every page of a multi-page
  // file), else by the page the decoder worked on last.
  if (!end.outcome.pages.empty()) {
    const bool anyread = std::any_of(end.outcome.pages.begin(), end.outcome.pages.end(),
                                     [](const t_pageoutcome& p) { return p.started && p.blocks.read > 0; });
    if (!anyread) return "page_failed";
  } else if (s.decode.ngood + s.decode.nsuper <= 0 || s.lastkind == 2) {
    return "page_failed";
  }
  for (int i = 0; i < NFILE; i++) {
    const t_slotview& v = s.slots[i];
    const bool grew = v.used && v.ndata > (end.before[i] < 0 ? 0 : end.before[i]);
    if (grew && v.npages > 0 && v.rempages[0] == 0 && v.ndata < v.nblock) return "incomplete";
  }
  return "page_read";
}

// What became of an encode or print job that ran, by the pages it wrote.
const char* Encodeoutcome(const t_jobend& end, int pages) {
  if (end.finished) return "written";
  if (pages > 0) return "partly_written";
  return end.stopped ? "stopped" : "failed";
}

}  // namespace gs
