#pragma once
// What a file slot tells about its file, without its buffers: the copy the
// snapshot, the job outcome and the front ends keep.

#include <cstdint>
#include <vector>

#include "fileproc/fileproc.h"

namespace gs {

struct t_slotcounters {
  std::uint8_t name[NAME_BYTES] = {};  // as the slot holds it; readers make it safe
  std::uint64_t modified = 0;
  std::uint32_t datasize = 0, origsize = 0, pagesize = 0;
  int filecrc = 0;
  int mode = 0;
  int page = 0, npages = 0;
  int nblock = 0, ndata = 0;
  int goodblocks = 0, badblocks = 0, recoveredblocks = 0;
  std::uint32_t restoredbytes = 0;
  int rempages[NREMPAGES] = {};
};

/// The counters of `fp`.
t_slotcounters Slotcounters(const t_fproc& fp);

// The file's blocks in all, present, rebuilt from recovery data, still missing.
inline int Blockstotal(const t_slotcounters& c) { return c.nblock; }
inline int Blockspresent(const t_slotcounters& c) { return c.ndata; }
inline int Blocksrebuilt(const t_slotcounters& c) { return c.recoveredblocks; }
inline int Blocksmissing(const t_slotcounters& c) { return c.nblock - c.ndata; }

/// True when every block of the file is there.
inline bool Complete(const t_slotcounters& c) { return c.nblock > 0 && c.ndata == c.nblock; }

/// The pages of `fp` that still lack a data block, ascending, at most `limit`
/// of them. A page that carries no block (fewer than 90 bytes a page, or past
/// the last block) is never listed: a forged label may claim millions.
std::vector<int> Missingpages(const t_fproc& fp, std::size_t limit = SIZE_MAX);

/// The data blocks page `page` of `fp` carries that the slot still lacks.
int Missingblocks(const t_fproc& fp, int page);

}  // namespace gs
