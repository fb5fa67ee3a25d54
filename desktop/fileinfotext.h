#pragma once
// The texts of the file info panel for one file slot.

#include <string>

namespace gs {

struct t_fproc;

struct t_fileinfotext {
  std::string name, size, time, pages, good, bad, corrections, missing;
  bool candiscard = false, cansave = false;
};

/// What the panel shows for `fp` (null or free: " (None)" and nothing else).
/// The name is the stored name made safe, never the salt or vector bytes
/// behind it. Bad blocks are `badblocks` as the job's outcome counts them
/// (unreadable and not found), or the slot's own count when it is -1. A
/// slot of `recoverypages` is held for its file: " Held for its file", and
/// never saved.
t_fileinfotext Fileinfotext(const t_fproc* fp, int badblocks = -1, bool recoverypages = false);

/// The pages of `fp` of which at least one block was read.
int Pagesread(const t_fproc& fp);

/// The missing-pages field: at most seven numbers of `rempages` (ended by 0),
/// "..." when an eighth follows, " Finished, press \"Save\"" when none is
/// missing and the file is complete, empty otherwise.
std::string Pagelisttext(const int* rempages, int nrempages, int nblock, int ndata);

}  // namespace gs
