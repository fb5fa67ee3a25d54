// The entry of the format readers' module: its readers, and the limits the
// program sets (the module has its own copies of them).

#include <atomic>

#include "decoder/scanfiles/scanmodule.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// The program's count: the module's readers end when it changes.
const std::atomic<unsigned>* interrupts = nullptr;

void Setinterrupts(const std::atomic<unsigned>* count) { interrupts = count; }

void Setlimits(std::uint64_t scanbytes, long pdfoperators) {
  maxscanbytes = scanbytes;
  maxpdfoperators = pdfoperators;
}

}  // namespace

long maxpdfoperators = 4'000'000;

unsigned Scaninterrupts() { return interrupts != nullptr ? interrupts->load(std::memory_order_relaxed) : 0; }

}  // namespace gs

extern "C" __attribute__((visibility("default"))) const gs::t_scanmodule* gs_scanmodule() {
  static const gs::t_scanmodule readers = {gs::Setlimits, gs::Setscanworkers, gs::Setinterrupts, gs::Readpngpage, gs::Readjpegpage, gs::Opentiffdocument,
                                           gs::Openpdfdocument};
  return &readers;
}
