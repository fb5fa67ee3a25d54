#include "control/jobend.h"

#include <chrono>

#include "app/jobrunner.h"
#include "app/mainloop.h"
#include "base/settings.h"
#include "control/fragments.h"
#include "control/handoff.h"
#include "decoder/qualitymap.h"
#include "encoder/printdata.h"

namespace gs {

void Filljobend(t_jobend& end) {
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
    end.outcome = std::move(outcome);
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

int Startwatchedjob(int kind, const std::string& path, const std::string& path2, const std::shared_ptr<t_jobend>& end) {
  end->before = Slotndata(*Takesnapshot());
  end->firstpage = Mainrun().Pagesread();
  const int result = Controlrunrequest(kind, path.c_str(), path2.c_str(), 0);
  if (result == 0) {
    clientjobs++;
    Whenidle([end] {
      clientjobs--;
      Filljobend(*end);
    });
  }
  return result;
}

bool Controlclientjob() { return clientjobs > 0; }

bool Waitjobend(t_jobend& end, int timeout_ms) {
  std::unique_lock<std::mutex> guard(end.lock);
  return end.endedsignal.wait_for(guard, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                                  [&end] { return end.ended; });
}

}  // namespace gs
