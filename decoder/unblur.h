#pragma once
// Undoing the blur between neighbouring dots. Where a picture is blurred over
// more than half a dot pitch (a phone photo, a soft lens), every dot's
// brightness holds a good part of its neighbours', which the threshold alone
// cannot tell apart; the block window's sharpening works on pixels and does
// not reach that far once a dot spans several of them.

#include "decoder/recognizebits.h"

namespace gs {

/// Each dot of `grid` pushed away from the mean of its four neighbours
/// (`strength` times the difference; edge dots take their own value for the
/// neighbours outside the grid), then stretched so that the grid's own dark
/// and light levels (its 3rd and 97th percentiles) become `dark` and `light`:
/// uneven light leaves every cell at the page's levels. A flat grid is
/// returned unchanged.
t_dotgrid Unblurdots(const t_dotgrid& grid, float strength, int dark, int light);

}  // namespace gs
