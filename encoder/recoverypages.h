#pragma once
// The recovery companion of the encoding job: after the data pages, the
// parity chunks of an erasure code across them go on pages of their own, as
// a file of their own (codec/recoveryheader.h). The data pages stay exactly
// what they are without it.

#include "encoder/printdata.h"

namespace gs {

/// Step 6, once the data pages are measured out: plans the companion for
/// `recoverypages` (ceil(k x N / 10) parity chunks for k data pages; the
/// default gives 1 per 10 from 3 pages on). Its pages take the same grid
/// with the smallest group size (from the data pages' on) that needs the
/// fewest pages, so that they hold the header and a data page's worth of
/// parity each. Takes the digest of the encrypted stream when the file is
/// encrypted. No companion is planned when no group size gives one.
void Planrecoverypages(t_printdata& pd);

/// After the last data page: computes the parity and puts the companion's
/// stream, superblock, page size and group size in place of the data file's,
/// so that the next steps output its pages. Returns 1 when companion pages
/// follow, 0 when none do (none planned, done already, or outside the pages
/// asked for), -1 after "Low memory" has stopped the job.
int Startrecoverypages(t_printdata& pd);

/// 0-based number of the page being output among the data and companion
/// pages together, and how many there are (`npages` = pages of the stream
/// being output).
int Outputpage(const t_printdata& pd);
int Outputpages(const t_printdata& pd, int npages);

}  // namespace gs
