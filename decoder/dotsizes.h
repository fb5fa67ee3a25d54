#pragma once
// The order in which a cell is read: dot sizes 1..maxdotsize, each first with
// the plain dot raster and then with the per-tile raster, and when to stop.

#include <functional>

namespace gs {

/// One reading of the cell: dot size 1..4, plain (false) or per-tile raster
/// (true). Leaves its block in the caller's buffer and returns 0..16 bytes
/// corrected for a passing block, 17 otherwise.
using t_readcell = std::function<int(int dotsize, bool tiled)>;

/// Called in best-quality mode when the reading just made has the fewest
/// corrections so far: the caller keeps a copy of its block.
using t_keepblock = std::function<void()>;

/// Runs the readings of one cell. Normal mode: stops at the first passing
/// reading and returns its count, 17 when none passed. Best-quality mode:
/// stops at a reading without corrections, or when a dot size reads no better
/// than the best so far; returns the fewest corrections seen (and has had
/// `keep` called for that reading), 17 when nothing passed.
/// maxdotsize of 0 or less makes no reading and returns 17.
int Trydotsizes(int maxdotsize, bool bestq, const t_readcell& read, const t_keepblock& keep);

}  // namespace gs
