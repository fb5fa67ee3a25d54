/*
 * Turns the counters of a file slot into display strings, filled values starting with a space that
 * the info panel matches when it translates them. Fileinfotext builds the whole set and leaves the
 * missing-pages field to Pagelisttext; Pagesread works separately, from the table of block states.
 */
#include "desktop/fileinfotext.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/filetimetext.h"
#include "codec/block.h"
#include "fileproc/fileproc.h"
#include "fileproc/selectoutfile.h"

namespace gs {

std::string Pagelisttext(const int* rempages, int nrempages, int nblock, int ndata) {
  constexpr int SHOWN = 7;
  std::string text;
  int n = 0;
  // The list ends at its first 0 or after nrempages entries. Pages 1 to 8 give " 1, 2, 3, 4, 5, 6,
  // 7...".
  for (; n < nrempages && rempages[n] != 0; n++) {
    if (n == SHOWN) {
      text += "...";
      break;
    }
    text += (n == 0 ? " " : ", ") + std::to_string(rempages[n]);
  }
  if (n == 0 && nblock == ndata) return " Finished, press \"Save\"";
  return text;
}

int Pagesread(const t_fproc& fp) {
  const long long perpage = fp.pagesize / DATA_BYTES;
  if (perpage == 0 || fp.busy == 0) return 0;
  int read = 0;
  for (long long p = 0; p < fp.npages && p * perpage < fp.nblock; p++) {
    // With 100 blocks to a page and nblock 250, page index 2 covers blocks 200 to 249. The table's
    // own size limits the range too, so the index below stays inside it.
    const long long last =
        std::min({static_cast<long long>(fp.nblock), static_cast<long long>(fp.datavalid.size()), (p + 1) * perpage});
    for (long long i = p * perpage; i < last; i++) {
      if (fp.datavalid[static_cast<std::size_t>(i)] != BLOCK_MISSING) {
        read++;
        break;
      }
    }
  }
  return read;
}

t_fileinfotext Fileinfotext(const t_fproc* fp, int badblocks, bool recoverypages) {
  t_fileinfotext t;
  if (fp == nullptr || fp->busy == 0) {
    t.name = " (None)";
    return t;
  }
  const char* stored = reinterpret_cast<const char*>(fp->name);
  // A name filling all FILENAME_CHARS has no terminating 0, so its length is bounded here.
  t.name = " " + Safefilename(std::string_view(stored, strnlen(stored, FILENAME_CHARS)));
  t.size = " " + std::to_string(fp->origsize) + " bytes";
  char when[64];
  Filetimetotext(fp->modified, when, sizeof when);
  t.time = std::string(" ") + when;
  t.pages = " " + std::to_string(fp->npages);
  t.good = " " + std::to_string(fp->goodblocks);
  t.bad = " " + std::to_string(badblocks >= 0 ? badblocks : fp->badblocks);
  t.corrections = " " + std::to_string(fp->restoredbytes) + " bytes";
  t.missing = recoverypages ? " Held for its file" : Pagelisttext(fp->rempages, NREMPAGES, fp->nblock, fp->ndata);
  t.candiscard = true;
  t.cansave = !recoverypages && fp->nblock == fp->ndata;
  return t;
}

}  // namespace gs
