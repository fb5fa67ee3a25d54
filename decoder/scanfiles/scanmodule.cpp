#include "decoder/scanfiles/scanmodule.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/workerpool.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

struct t_loaded {
  const t_scanmodule* module = nullptr;
  std::string why;
};

t_loaded Load() {
  t_loaded l;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    l.why = "the program's folder is unknown";
    return l;
  }
  const std::filesystem::path bin = program.parent_path();
  // A program copied out of the build tree (as tests do) still finds the
  // build's module; GLYPHSAFE_SCANMODULE names the one file to load instead.
  std::vector<std::filesystem::path> files = {bin / GS_SCANMODULE_RELDIR / SCANMODULE_NAME,
                                              bin / "../lib/glyphsafe" / SCANMODULE_NAME,
                                              bin / "../../lib/glyphsafe" / SCANMODULE_NAME,
                                              std::filesystem::path(GS_BUILD_SCANMODULEDIR) / SCANMODULE_NAME};
  if (const char* chosen = std::getenv("GLYPHSAFE_SCANMODULE"); chosen != nullptr && chosen[0] != '\0')
    files = {chosen};
  for (const std::filesystem::path& file : files) {
    if (!std::filesystem::exists(file, ec)) continue;
    // Never closed: the documents it made keep their code in it.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* e = ::dlerror();
      l.why = e != nullptr ? e : "dlopen failed";
      return l;
    }
    auto entry = reinterpret_cast<const t_scanmodule* (*)()>(::dlsym(handle, SCANMODULE_ENTRY));
    l.module = entry != nullptr ? entry() : nullptr;
    if (l.module == nullptr) l.why = std::string(SCANMODULE_NAME) + " has no readers";
    return l;
  }
  l.why = std::string(SCANMODULE_NAME) + " not found beside the program";
  return l;
}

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

}  // namespace

long maxpdfoperators = 4'000'000;

void Interruptscanreading() { interrupts.fetch_add(1, std::memory_order_relaxed); }

unsigned Scaninterrupts() { return interrupts.load(std::memory_order_relaxed); }

const t_scanmodule* Scanmodule(std::string& why) {
  static std::once_flag once;
  static t_loaded loaded;
  std::call_once(once, [] {
    loaded = Load();
    // The readers share the program's workers.
    Setscanworkers(Runyielding);
    if (loaded.module != nullptr) {
      loaded.module->setworkers(Runyielding);
      loaded.module->setinterrupts(&interrupts);
    }
  });
  why = loaded.why;
  return loaded.module;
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
