// Decodes one bitmap page through the decoding job and prints what it read;
// run under /usr/bin/time -v to see the peak memory of a page decode.

#include <cstdio>

#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: decodepage_peak PAGE.bmp\n");
    return 2;
  }
  if (gs::Decodebitmap(argv[1]) != 0) {
    std::fprintf(stderr, "%s\n", gs::Getlaststatus().text.c_str());
    return 1;
  }
  while (gs::procdata.step != 0) gs::Nextdataprocessingstep(gs::procdata);
  std::printf("cells %d x %d, good %d, bad %d, superblocks %d, corrected bytes %u, last status: %s\n",
              gs::procdata.nposx, gs::procdata.nposy, gs::procdata.ngood, gs::procdata.nbad, gs::procdata.nsuper,
              gs::procdata.nrestored, gs::Getlaststatus().text.c_str());
  return 0;
}
