#pragma once
// The "quality_map" member of a reply, whole whatever the size of the map:
//
//   "quality_map":{"nposx":3,"nposy":2,"rows":[[0,5,17],[null,0,200]],
//                  "unreadable":[[2,0],[2,1]],
//                  "counts":{"good":2,"corrected":1,"unreadable":2,"no_frame":1}}
//
// A cell is 0 good, 1..16 bytes corrected, 17..254 unreadable, 255 not
// evaluated (written null, counted as no_frame). "unreadable" lists
// [column,row] row by row, left to right.

#include <cstdint>
#include <span>

namespace gs {

/// Appends "quality_map" for a map of `nx` x `ny` cells held row by row in
/// `cells` (the cell of row y, column x at y * nx + x); cells the span does not
/// reach count as not evaluated. `"quality_map":null` when nx or ny is not
/// positive (no map). Raises the reply's limit by what the map can need, so a
/// map of any size is written whole.
void append_quality_map_cells(std::span<const std::uint8_t> cells, int nx, int ny);

}  // namespace gs
