// The entry of the format readers' module: its readers, and the limits the
// program sets (the module has its own copies of them).

#include "decoder/scanfiles/scanmodule.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// The program's word on whether this thread's reading is to end.
bool (*interrupted)() = nullptr;

void Setinterrupts(bool (*asked)()) { interrupted = asked; }

void Setlimits(std::uint64_t scanbytes, long pdfoperators) {
  maxscanbytes = scanbytes;
  maxpdfoperators = pdfoperators;
}

}  // namespace

long maxpdfoperators = 4'000'000;

bool Scanreadinterrupted() { return interrupted != nullptr && interrupted(); }

}  // namespace gs

// Of the one type the loader calls every entry through.
extern "C" __attribute__((visibility("default"))) const void* gs_scanmodule() {
  static const gs::t_scanmodule readers = {gs::Setlimits, gs::Setscanworkers, gs::Setinterrupts, gs::Readpngpage, gs::Readjpegpage, gs::Opentiffdocument,
                                           gs::Openpdfdocument};
  return &readers;
}
