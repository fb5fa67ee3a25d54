#pragma once
// The quality map of the page being decoded: one byte per block cell, row 0 at
// the top. 255 = not evaluated, 0 = good, 1..16 = bytes corrected, above 16 =
// unreadable. The decoder writes it on the main thread; the control interface
// copies it out on its own threads, so every access takes one lock.

#include <cstddef>
#include <cstdint>

namespace gs {

struct t_data;
struct t_procdata;

inline constexpr std::uint8_t QUALITY_UNSEEN = 255;  // cell not evaluated yet

/// Starts a new map of nx x ny cells, all not evaluated; nx or ny of 0 or less
/// (or a map too large to allocate) leaves no map. Tells the front end.
void Initqualitymap(int nx, int ny);

/// Records `quality` (stored as a byte) for cell (x, y); nothing when there is
/// no map or the cell lies outside it. Tells the front end which cell changed.
void Addblocktomap(int x, int y, int quality);

/// Copies the map out. Writes the map's columns and rows to `nx` and `ny` when
/// they are given (also when there is no map). Returns the bytes copied, the
/// first min(capacity, nx x ny) of the map row by row, or -1 when there is no
/// map. A null buffer or negative capacity copies nothing (returns 0 with a map).
int Controlexportqualitymap(std::uint8_t* buffer, int capacity, int* nx, int* ny);

/// Shows block (x, y) in the block view through the front end's hook: `pd` is
/// the decoder state holding the block window, `result` what Decodeblock gave
/// (negative no frame, 0..16 good, above 16 unreadable), `block` the block read.
/// All arguments null or 0 clear the view. Nothing without a front end.
void Displayblockimage(const t_procdata* pd, int x, int y, int result, const t_data* block);

}  // namespace gs
