// Dot grid to block: neighbour-compensated thresholds in nine variants and the
// eight ways a block can lie on the scanner.
#include "decoder/recognizebits.h"

#include <algorithm>
#include <span>

namespace gs {

int lastgood = 0;

namespace {

constexpr int NVARIANT = 9;
constexpr int NORIENT = 8;

// Variant v: dot weight against the four neighbours, and a threshold shift in
// contrast steps (none, darker, lighter).
constexpr int Factor(int v) {
  constexpr int f[3] = {1000, 32, 16};
  return f[v % 3];
}
constexpr int Shift(int v) {
  constexpr int s[3] = {0, -1, 1};
  return s[v / 3];
}

using t_filtered = std::array<std::array<int, BLOCK_DOTS>, BLOCK_DOTS>;

// Each dot against its neighbours, and the threshold: the mean of the result.
int Filter(const t_dotgrid& g, int factor, int paper, t_filtered* out) {
  long long sum = 0;
  for (int r = 0; r < BLOCK_DOTS; r++)
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const int left = c > 0 ? g[r][c - 1] : paper;
      const int right = c < BLOCK_DOTS - 1 ? g[r][c + 1] : paper;
      const int lower = r > 0 ? g[r - 1][c] : paper;
      const int upper = r < BLOCK_DOTS - 1 ? g[r + 1][c] : paper;
      const int f = factor * g[r][c] - left - right - lower - upper;
      (*out)[r][c] = f;
      sum += f;
    }
  return static_cast<int>(sum / 1024);
}

// Grid position of bit b of word w for orientation o.
struct t_pos {
  int r, c;
};
constexpr t_pos Position(int o, int w, int b) {
  switch (o) {
    case 0: return {b, w};
    case 1: return {31 - w, b};
    case 2: return {31 - b, 31 - w};
    case 3: return {w, 31 - b};
    case 4: return {w, b};
    case 5: return {31 - b, w};
    case 6: return {31 - w, 31 - b};
    default: return {b, 31 - w};
  }
}

// Byte k of the block holds bits 8 (k mod 4) .. of word k / 4; `margin`,
// when given, receives per byte the distance of its least certain dot from
// the threshold.
void Assemble(const t_filtered& f, int threshold, int o, t_data* block,
              std::array<int, BLOCK_BYTES>* margin = nullptr) {
  t_dotrows rows{};
  for (int w = 0; w < BLOCK_DOTS; w++) {
    for (int b = 0; b < BLOCK_DOTS; b++) {
      const t_pos p = Position(o, w, b);
      const int v = f[p.r][p.c];
      if (v < threshold) rows[w] |= 1u << b;
      if (margin == nullptr) continue;
      int& m = (*margin)[static_cast<std::size_t>(4 * w + b / 8)];
      const int d = v < threshold ? threshold - v : v - threshold;
      if (b % 8 == 0 || d < m) m = d;
    }
  }
  *block = Dotstoblock(rows);
}

// Sizes of the erasure sets tried, least certain bytes first.
constexpr int ERASURESETS[] = {6, 12, 18, 24};

}  // namespace

int Recognizebits(t_data* block, const t_dotgrid& grid, t_procdata& pd) {
  if (block == nullptr) return 17;
  const bool bestq = (pd.mode & 1) != 0;
  const int d = (pd.cmax - pd.cmin) / 16;
  if (lastgood < 0 || lastgood >= NVARIANT) lastgood = 0;

  std::array<t_filtered, 3> filtered;
  std::array<int, 3> mean{};
  for (int k = 0; k < 3; k++) mean[k] = Filter(grid, Factor(k), pd.cmax, &filtered[k]);

  int best = 17;
  t_data bestblock = {}, bestread = {};
  for (int o = 0; o < NORIENT; o++) {
    if (pd.orientation >= 0 && pd.orientation < NORIENT && o != pd.orientation) continue;
    for (int j = 0; j < NVARIANT; j++) {
      const int v = (j + lastgood) % NVARIANT;
      const int k = v % 3;
      const int threshold = mean[k] + Shift(v) * Factor(v) * d;
      Assemble(filtered[k], threshold, o, block);
      const t_data read = *block;
      if (!bestq) pd.uncorrected = read;
      const int n = Checkblock(*block);
      if (n < 0 || n > 16) continue;
      pd.orientation = o;
      if (!bestq) {
        lastgood = v;
        return n;
      }
      if (n < best) {
        best = n;
        bestblock = *block;
        bestread = read;
      }
    }
  }
  if (bestq && best < 17) {
    *block = bestblock;
    pd.uncorrected = bestread;
    return best;
  }
  return 17;
}

void Readdoubtful(const t_dotgrid& grid, const t_procdata& pd, t_doubtfulread* out) {
  const int v = lastgood >= 0 && lastgood < NVARIANT ? lastgood : 0;
  const int k = v % 3;
  t_filtered filtered;
  const int mean = Filter(grid, Factor(k), pd.cmax, &filtered);
  const int o = pd.orientation >= 0 && pd.orientation < NORIENT ? pd.orientation : 0;
  out->margin.fill(0);
  Assemble(filtered, mean + Shift(v) * Factor(v) * ((pd.cmax - pd.cmin) / 16), o, &out->block, &out->margin);
}

int Recognizeerasures(t_data* block, const t_dotgrid& grid, t_procdata& pd) {
  if (block == nullptr) return 17;
  const int d = (pd.cmax - pd.cmin) / 16;
  const int first = lastgood >= 0 && lastgood < NVARIANT ? lastgood : 0;
  std::array<t_filtered, 3> filtered;
  std::array<int, 3> mean{};
  for (int k = 0; k < 3; k++) mean[k] = Filter(grid, Factor(k), pd.cmax, &filtered[k]);
  for (int o = 0; o < NORIENT; o++) {
    if (pd.orientation >= 0 && pd.orientation < NORIENT && o != pd.orientation) continue;
    for (int j = 0; j < NVARIANT; j++) {
      const int v = (j + first) % NVARIANT;
      const int k = v % 3;
      std::array<int, BLOCK_BYTES> margin{};
      t_data read{};
      Assemble(filtered[k], mean[k] + Shift(v) * Factor(v) * d, o, &read, &margin);
      std::array<int, BLOCK_BYTES> order;
      for (int i = 0; i < BLOCK_BYTES; i++) order[static_cast<std::size_t>(i)] = i;
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return margin[static_cast<std::size_t>(a)] < margin[static_cast<std::size_t>(b)];
      });
      for (const int count : ERASURESETS) {
        *block = read;
        const int n = Checkblockerasures(*block, std::span<const int>(order.data(), static_cast<std::size_t>(count)));
        if (n < 0) continue;
        pd.orientation = o;
        pd.uncorrected = read;
        return std::min(n, 16);
      }
    }
  }
  return 17;
}

}  // namespace gs
