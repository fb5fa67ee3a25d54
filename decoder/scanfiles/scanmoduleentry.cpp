// The entry of the format readers' module: its readers, and the limits the
// program sets (the module has its own copies of them).

#include "decoder/scanfiles/scanmodule.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

void Setlimits(std::uint64_t scanbytes, long pdfoperators) {
  maxscanbytes = scanbytes;
  maxpdfoperators = pdfoperators;
}

}  // namespace

long maxpdfoperators = 4'000'000;

}  // namespace gs

extern "C" __attribute__((visibility("default"))) const gs::t_scanmodule* gs_scanmodule() {
  static const gs::t_scanmodule readers = {gs::Setlimits, gs::Setscanworkers, gs::Readpngpage, gs::Readjpegpage, gs::Opentiffdocument,
                                           gs::Openpdfdocument};
  return &readers;
}
