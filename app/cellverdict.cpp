/*
 * Turns each raw quality byte into a verdict and tallies verdicts into block counts. The first
 * pass classifies the evaluated cells and grows a bounding rectangle around them; the second marks
 * as noblock the cells inside it that were looked at but never evaluated.
 */
#include "app/cellverdict.h"

#include <algorithm>

#include "decoder/qualitymap.h"

namespace gs {

std::vector<t_cellverdict> Cellverdicts(std::span<const std::uint8_t> map, int nx, int ny, long long looked) {
  // A side of zero or less gives no cells, so neither loop runs and nothing is divided by a zero
  // nx.
  const std::size_t cells = nx > 0 && ny > 0 ? static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) : 0;
  std::vector<t_cellverdict> verdicts(std::min(cells, map.size()), t_cellverdict::unseen);
  // Starts inverted, so that without an evaluated cell no position passes the rectangle test.
  int x0 = nx, x1 = -1, y0 = ny, y1 = -1;  // the rectangle of evaluated cells
  for (std::size_t i = 0; i < verdicts.size(); i++) {
    const std::uint8_t q = map[i];
    if (q == QUALITY_UNSEEN) continue;
    verdicts[i] = q == 0 ? t_cellverdict::good : q <= 16 ? t_cellverdict::corrected : t_cellverdict::unreadable;
    // With nx = 5, cell 7 is x = 2, y = 1.
    const int x = static_cast<int>(i % static_cast<std::size_t>(nx)), y = static_cast<int>(i / static_cast<std::size_t>(nx));
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  for (std::size_t i = 0; i < verdicts.size() && static_cast<long long>(i) < looked; i++) {
    const int x = static_cast<int>(i % static_cast<std::size_t>(nx)), y = static_cast<int>(i / static_cast<std::size_t>(nx));
    if (verdicts[i] == t_cellverdict::unseen && x >= x0 && x <= x1 && y >= y0 && y <= y1)
      verdicts[i] = t_cellverdict::noblock;
  }
  return verdicts;
}

t_blockcounts Countverdicts(std::span<const t_cellverdict> verdicts) {
  t_blockcounts c;
  for (const t_cellverdict v : verdicts) {
    if (v == t_cellverdict::good || v == t_cellverdict::corrected) c.read++;
    if (v == t_cellverdict::corrected) c.corrected++;
    if (v == t_cellverdict::unreadable || v == t_cellverdict::noblock) c.unreadable++;
  }
  return c;
}

}  // namespace gs
