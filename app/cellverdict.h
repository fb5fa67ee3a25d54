#pragma once
// What became of each cell of a page's quality map: read, read with
// corrections, looked at and rejected, or looked at where a block should be
// and no block made out there (under a black bar, say). A cell not yet
// looked at, or outside the dotted area, is unseen.

#include <cstdint>
#include <span>
#include <vector>

namespace gs {

enum class t_cellverdict : std::uint8_t { unseen, good, corrected, unreadable, noblock };

/// The verdicts of a map of `nx` x `ny` cells (row by row, as the quality map
/// holds them) of which the first `looked` in reading order have been looked
/// at. A cell left unevaluated has no block when it lies within the
/// rectangle of the cells that were evaluated: the dotted area of the page.
std::vector<t_cellverdict> Cellverdicts(std::span<const std::uint8_t> map, int nx, int ny, long long looked);

/// Block counts of a page: accepted, of them corrected, looked at and
/// rejected (a cell without a block among them), and the page's blocks no
/// cell gave because the reading never reached them (off the scanned area, a
/// page cut short).
struct t_blockcounts {
  int read = 0;
  int corrected = 0;
  int unreadable = 0;
  int notfound = 0;
  bool operator==(const t_blockcounts&) const = default;
};

/// The counts of the cells; none is counted as not found.
t_blockcounts Countverdicts(std::span<const t_cellverdict> verdicts);

}  // namespace gs
