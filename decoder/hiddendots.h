#pragma once
// Dots hidden under an even grey cover (a crease, a pencil stroke, a grey
// stain): neither ink nor paper shows there, so whatever the threshold says
// of such a dot is a guess, and its byte is best read as an erasure.

#include "decoder/dotraster.h"
#include "decoder/procdata.h"
#include "decoder/recognizebits.h"

namespace gs {

/// The dots of `ras` whose surroundings, a dot pitch across in the window as
/// sampled (`unsharp`, else `buf1`), are flat and lie well between the dark
/// and light levels of the cell's dot area. Flat paper and flat ink are not
/// hidden, nor is a dot with any contrast around it. All clear when the
/// window does not match bufdx x bufdy or the area shows no levels apart.
t_dotmask Hiddendots(const t_procdata& pd, const t_raster& ras);

/// Whether `hidden` looks like a cover laid over the cell: enough hidden
/// dots, few enough to be solved for, and most of them beside two others or
/// more (a blurred picture leaves them scattered, which costs much reading
/// and restores nothing).
bool Coverlike(const t_dotmask& hidden);

/// The dots of `grid` no print could have inked: every p-th row and column
/// (p = 3 to 6) at some offset, at most one in 16 of whose dots is dark while
/// at least 30% of the others are. A print screen coarser than the dots leaves no ink where
/// its clusters cannot reach, at positions that repeat with the screen. All
/// clear when no such rows and columns are found, or when they hold fewer
/// dots than a cover or more than can be solved for.
t_dotmask Uninkeddots(const t_dotgrid& grid);

}  // namespace gs
