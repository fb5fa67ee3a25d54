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

/// The dots of `sampled` (as sampled, at their centres) with what their
/// neighbours spread into them taken out: `passes` times, each dot is
/// decided dark or light from the current estimate (at first `estimate`)
/// by the grid's mean, the sampled brightness is fitted by least squares as
/// a level, a dot's own darkness and that of its four edge and four corner
/// neighbours (outside the grid: light), and every dot's neighbours' share
/// is subtracted from it; the result is stretched to `dark` .. `light` as
/// Unblurdots does. The fit takes the blur from the cell itself, so it
/// follows a defocus that varies over the page. A grid the fit cannot
/// solve is returned as `estimate`. `spread`, when given, receives the last
/// fit's share of an edge neighbour's darkness against the dot's own (0
/// when none was solved): near 0 for a sharp picture.
t_dotgrid Equalizedots(const t_dotgrid& sampled, const t_dotgrid& estimate, int passes, int dark, int light,
                       float* spread = nullptr);

}  // namespace gs
