#include "decoder/scanfiles/scanmodule.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "base/loadmodule.h"
#include "base/workerpool.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// Format decoding on the shared workers, yielding them to the decoder's own
// batches: a page read ahead must not hold up the page being decoded.
void Runyielding(int n, const t_scantask& task) {
  if (Workerthreads() <= 1 || n <= 1) {
    for (int i = 0; i < n; i++) task(i, 0);
    return;
  }
  const std::shared_ptr<t_workerpool> pool = Sharedpool();
  t_workbatch batch;
  batch.Start(*pool, n, task, true);
  for (int i = 0; i < n; i++) batch.Waitfor(i, std::chrono::steady_clock::time_point::max());
}

// The module, with the limits of this moment handed over when they changed.
const t_scanmodule* Readers() {
  static std::mutex lock;
  static std::uint64_t bytes = 0;
  static long operators = 0;
  std::string why;
  const t_scanmodule* m = Scanmodule(why);
  std::lock_guard<std::mutex> guard(lock);
  if (m != nullptr && (bytes != maxscanbytes || operators != maxpdfoperators)) {
    bytes = maxscanbytes;
    operators = maxpdfoperators;
    m->setlimits(bytes, operators);
  }
  return m;
}

std::atomic<unsigned> interrupts{0};
// Set on the threads that read a page for a job that may let go of it.
thread_local std::optional<unsigned> interruptiblesince;

}  // namespace

long maxpdfoperators = 4'000'000;

void Interruptscanreading() { interrupts.fetch_add(1, std::memory_order_relaxed); }

unsigned Scaninterrupts() { return interrupts.load(std::memory_order_relaxed); }

void Interruptiblesince(unsigned count) { interruptiblesince = count; }

bool Scanreadinterrupted() { return interruptiblesince && *interruptiblesince != Scaninterrupts(); }

const t_scanmodule* Scanmodule(std::string& why) {
  const t_loadedmodule<t_scanmodule>& l =
      Loadmoduleonce<t_scanmodule>(SCANMODULE_NAME, SCANMODULE_ENTRY, SCANMODULE_ENV, [](const t_scanmodule* module) {
        // The readers share the program's workers.
        Setscanworkers(Runyielding);
        if (module != nullptr) {
          module->setworkers(Runyielding);
          module->setinterrupts(Scanreadinterrupted);
        }
      });
  why = l.why;
  return l.module;
}

t_scanerror Readpngpage(const t_scansource& file, t_scanpage& page) {
  const t_scanmodule* m = Readers();
  return m != nullptr ? m->readpng(file, page) : t_scanerror::nomodule;
}

t_scanerror Readjpegpage(const t_scansource& file, t_scanpage& page) {
  const t_scanmodule* m = Readers();
  return m != nullptr ? m->readjpeg(file, page) : t_scanerror::nomodule;
}

t_scanerror Opentiffdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc) {
  const t_scanmodule* m = Readers();
  return m != nullptr ? m->opentiff(std::move(file), doc) : t_scanerror::nomodule;
}

t_scanerror Openpdfdocument(std::shared_ptr<const t_scansource> file, std::unique_ptr<t_scandocument>& doc) {
  const t_scanmodule* m = Readers();
  return m != nullptr ? m->openpdf(std::move(file), doc) : t_scanerror::nomodule;
}

}  // namespace gs
