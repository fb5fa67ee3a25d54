/*
 * Copies a slot's figures into a record without its buffers, and finds the pages that still lack
 * blocks. Pages count from 1 and cover consecutive block positions; Missingpages has Missingblocks
 * count the unfilled positions of one page after another.
 */
#include "fileproc/slotcounters.h"

#include <algorithm>
#include <cstring>

namespace gs {
namespace {

// Positions [first, last) of the data blocks carried by `page`, clipped to the file.
struct t_span {
  long long first;
  long long last;
};

// With 10 blocks a page and nblock 25, page 3 gives [20, 25) and page 4 the empty [30, 30), since
// last is never below first.
t_span Pagepositions(const t_fproc& fp, long long page) {
  const long long b = fp.pagesize / DATA_BYTES;
  const long long first = std::max(0LL, (page - 1) * b);
  const long long last = std::min(static_cast<long long>(fp.nblock), page * b);
  return {first, std::max(first, last)};
}

}  // namespace

t_slotcounters Slotcounters(const t_fproc& fp) {
  t_slotcounters c;
  std::memcpy(c.name, fp.name, NAME_BYTES);
  c.modified = fp.modified;
  c.datasize = fp.datasize;
  c.origsize = fp.origsize;
  c.pagesize = fp.pagesize;
  c.filecrc = fp.filecrc;
  c.mode = fp.mode;
  c.page = fp.page;
  c.npages = fp.npages;
  c.nblock = fp.nblock;
  c.ndata = fp.ndata;
  c.goodblocks = fp.goodblocks;
  c.badblocks = fp.badblocks;
  c.recoveredblocks = fp.recoveredblocks;
  c.restoredbytes = fp.restoredbytes;
  std::memcpy(c.rempages, fp.rempages, sizeof c.rempages);
  return c;
}

int Missingblocks(const t_fproc& fp, int page) {
  // A validity list shorter than nblock gives 0, so the loop cannot index past its end.
  if (fp.busy == 0 || fp.datavalid.size() < static_cast<std::size_t>(std::max(fp.nblock, 0))) return 0;
  const t_span s = Pagepositions(fp, page);
  int missing = 0;
  for (long long i = s.first; i < s.last; i++)
    if (fp.datavalid[static_cast<std::size_t>(i)] != BLOCK_PRESENT) missing++;
  return missing;
}

std::vector<int> Missingpages(const t_fproc& fp, std::size_t limit) {
  std::vector<int> pages;
  const long long b = fp.pagesize / DATA_BYTES;
  if (b == 0 || fp.npages == 0 || fp.busy == 0) return pages;
  // Stops at the first page that starts past the last block, however large npages is.
  for (int p = 1; p <= fp.npages && pages.size() < limit && (p - 1) * b < fp.nblock; p++)
    if (Missingblocks(fp, p) > 0) pages.push_back(p);
  return pages;
}

}  // namespace gs
