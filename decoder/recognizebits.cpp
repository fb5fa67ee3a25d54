// Dot grid to block: neighbour-compensated thresholds in nine variants and the
// eight ways a block can lie on the scanner.
#include "decoder/recognizebits.h"

#include "codec/bitsolve.h"

#include <algorithm>
#include <span>

namespace gs {

int lastgood = 0;

namespace {

// A cell reader's own threshold start; the job's thread uses `lastgood`.
thread_local bool ownlastgood = false;
thread_local int readerlastgood = 0;

}  // namespace

int& Threadlastgood() { return ownlastgood ? readerlastgood : lastgood; }

void Startreaderlastgood(int start) {
  ownlastgood = true;
  readerlastgood = start;
}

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
// Rows go through a copy framed by paper, so that the inner loop has no
// edge cases and vectorises.
int Filter(const t_dotgrid& g, int factor, int paper, t_filtered* out) {
  std::array<int, BLOCK_DOTS> paperrow;
  paperrow.fill(paper);
  std::array<int, BLOCK_DOTS + 2> framed;
  framed.front() = framed.back() = paper;
  long long sum = 0;
  for (int r = 0; r < BLOCK_DOTS; r++) {
    std::copy(g[r].begin(), g[r].end(), framed.begin() + 1);
    const int* lower = r > 0 ? g[r - 1].data() : paperrow.data();
    const int* upper = r < BLOCK_DOTS - 1 ? g[r + 1].data() : paperrow.data();
    int* o = (*out)[r].data();
    const int* row = framed.data();
    int rowsum = 0;
    for (int c = 0; c < BLOCK_DOTS; c++) {
      const int f = factor * row[c + 1] - row[c] - row[c + 2] - lower[c] - upper[c];
      o[c] = f;
      rowsum += f;
    }
    sum += rowsum;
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

// Byte k of the block holds bits 8 (k mod 4) .. of word k / 4; `margin`
// receives per byte the distance of its least certain dot from the
// threshold.
void Assemble(const t_filtered& f, int threshold, int o, t_data* block, std::array<int, BLOCK_BYTES>* margin) {
  t_dotrows rows{};
  for (int w = 0; w < BLOCK_DOTS; w++) {
    for (int b = 0; b < BLOCK_DOTS; b++) {
      const t_pos p = Position(o, w, b);
      const int v = f[p.r][p.c];
      if (v < threshold) rows[w] |= 1u << b;
      int& m = (*margin)[static_cast<std::size_t>(4 * w + b / 8)];
      const int d = v < threshold ? threshold - v : v - threshold;
      if (b % 8 == 0 || d < m) m = d;
    }
  }
  *block = Dotstoblock(rows);
}

std::uint32_t Reversebits(std::uint32_t x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  return (x >> 16) | (x << 16);
}

// Assemble without margins: the dark dots as bit masks, by grid row
// (bit c of dark[r]) or by grid column (bit r of dark[c]), which every
// orientation only reorders (Position: row-wise for 1, 3, 4 and 6).
void Assemble(const t_filtered& f, int threshold, int o, t_data* block) {
  const bool bycolumn = o == 0 || o == 2 || o == 5 || o == 7;
  std::array<std::uint32_t, BLOCK_DOTS> dark{};
  for (int r = 0; r < BLOCK_DOTS; r++) {
    const int* row = f[r].data();
    if (bycolumn) {
      for (int c = 0; c < BLOCK_DOTS; c++) dark[c] |= static_cast<std::uint32_t>(row[c] < threshold) << r;
    } else {
      std::uint32_t bits = 0;
      for (int c = 0; c < BLOCK_DOTS; c++) bits |= static_cast<std::uint32_t>(row[c] < threshold) << c;
      dark[r] = bits;
    }
  }
  t_dotrows rows{};
  for (int w = 0; w < BLOCK_DOTS; w++) {
    switch (o) {
      case 0: rows[w] = dark[w]; break;                     // {b, w}
      case 1: rows[w] = dark[31 - w]; break;                // {31 - w, b}
      case 2: rows[w] = Reversebits(dark[31 - w]); break;   // {31 - b, 31 - w}
      case 3: rows[w] = Reversebits(dark[w]); break;        // {w, 31 - b}
      case 4: rows[w] = dark[w]; break;                     // {w, b}
      case 5: rows[w] = Reversebits(dark[w]); break;        // {31 - b, w}
      case 6: rows[w] = Reversebits(dark[31 - w]); break;   // {31 - w, 31 - b}
      default: rows[w] = dark[31 - w]; break;               // {b, 31 - w}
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
  int& start = Threadlastgood();
  if (start < 0 || start >= NVARIANT) start = 0;

  // Filtered when a variant first needs it: most blocks pass at the first.
  std::array<t_filtered, 3> filtered;
  std::array<int, 3> mean{};
  std::array<bool, 3> ready{};

  int best = 17;
  t_data bestblock = {}, bestread = {};
  for (int o = 0; o < NORIENT; o++) {
    if (pd.orientation >= 0 && pd.orientation < NORIENT && o != pd.orientation) continue;
    for (int j = 0; j < NVARIANT; j++) {
      const int v = (j + start) % NVARIANT;
      const int k = v % 3;
      if (!ready[k]) {
        mean[k] = Filter(grid, Factor(k), pd.cmax, &filtered[k]);
        ready[k] = true;
      }
      const int threshold = mean[k] + Shift(v) * Factor(v) * d;
      Assemble(filtered[k], threshold, o, block);
      const t_data read = *block;
      if (!bestq) pd.uncorrected = read;
      const int n = Checkblock(*block);
      if (n < 0 || n > 16) continue;
      pd.orientation = o;
      if (!bestq) {
        start = v;
        return n;
      }
      if (n < best) {
        best = n;
        bestblock = *block;
        bestread = read;
        // Nothing can beat a block read without corrections.
        if (n == 0) {
          pd.uncorrected = read;
          return 0;
        }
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

namespace {

// Per byte of orientation o, the dots of `hidden` it holds.
std::array<int, BLOCK_BYTES> Hiddenbytes(const t_dotmask& hidden, int o) {
  std::array<int, BLOCK_BYTES> n{};
  for (int w = 0; w < BLOCK_DOTS; w++)
    for (int b = 0; b < BLOCK_DOTS; b++) {
      const t_pos p = Position(o, w, b);
      n[static_cast<std::size_t>(4 * w + b / 8)] += (hidden[static_cast<std::size_t>(p.r)] >> p.c) & 1u;
    }
  return n;
}

constexpr int ERASURE_BUDGET = ECC_BYTES - ERASURE_SPARE;
// Dots of least margin taken as unknown besides the hidden ones, in turn.
constexpr int MORE_DOTS[] = {0, 16, 48};
// Threshold variants tried with hidden dots, from `lastgood` on: the
// unknown dots do not depend on the threshold, and every solve is dear.
constexpr int NVARIANT_HIDDEN = 3;

// `read` (assembled from `f` at `threshold` in orientation o) with its
// hidden dots as unknown bits; -1 or the bytes changed, into `block`.
int Solvehidden(const t_filtered& f, int threshold, int o, const t_dotmask& hidden, const t_data& read, t_data* block) {
  t_bitmask unknown{};
  std::array<std::pair<int, int>, BLOCK_DOTS * BLOCK_DOTS> others;  // margin, bit
  int nothers = 0, nhidden = 0;
  for (int w = 0; w < BLOCK_DOTS; w++)
    for (int b = 0; b < BLOCK_DOTS; b++) {
      const t_pos p = Position(o, w, b);
      const int bit = 32 * w + b;  // byte 4w + b / 8, bit b % 8
      if ((hidden[static_cast<std::size_t>(p.r)] >> p.c) & 1u) {
        unknown[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1u << (bit % 8));
        nhidden++;
      } else {
        others[static_cast<std::size_t>(nothers++)] = {std::abs(f[p.r][p.c] - threshold), bit};
      }
    }
  std::sort(others.begin(), others.begin() + nothers);
  for (const int more : MORE_DOTS) {
    if (nhidden + more > MAX_UNKNOWN_BITS || more > nothers) break;
    t_bitmask u = unknown;
    for (int i = 0; i < more; i++) {
      const int bit = others[static_cast<std::size_t>(i)].second;
      u[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
    *block = read;
    if (const int n = Solvebits(*block, u); n >= 0) return n;
  }
  return -1;
}

// Recognizeerasures, and with `hidden` Recognizehidden.
int Readerasures(t_data* block, const t_dotgrid& grid, t_procdata& pd, const t_dotmask* hidden) {
  if (block == nullptr) return 17;
  const int d = (pd.cmax - pd.cmin) / 16;
  const int start = Threadlastgood();
  const int first = start >= 0 && start < NVARIANT ? start : 0;
  std::array<t_filtered, 3> filtered;
  std::array<int, 3> mean{};
  for (int k = 0; k < 3; k++) mean[k] = Filter(grid, Factor(k), pd.cmax, &filtered[k]);
  for (int o = 0; o < NORIENT; o++) {
    if (pd.orientation >= 0 && pd.orientation < NORIENT && o != pd.orientation) continue;
    std::array<int, BLOCK_BYTES> covered{};
    int ncovered = 0;
    if (hidden != nullptr) {
      covered = Hiddenbytes(*hidden, o);
      ncovered = static_cast<int>(std::count_if(covered.begin(), covered.end(), [](int n) { return n > 0; }));
      if (ncovered == 0) return 17;
    }
    for (int j = 0; j < (hidden != nullptr ? NVARIANT_HIDDEN : NVARIANT); j++) {
      const int v = (j + first) % NVARIANT;
      const int k = v % 3;
      std::array<int, BLOCK_BYTES> margin{};
      t_data read{};
      Assemble(filtered[k], mean[k] + Shift(v) * Factor(v) * d, o, &read, &margin);
      // Bytes with hidden dots before all others, the most hidden first.
      for (int i = 0; i < BLOCK_BYTES; i++)
        if (covered[static_cast<std::size_t>(i)] > 0) margin[static_cast<std::size_t>(i)] = -covered[static_cast<std::size_t>(i)];
      std::array<int, BLOCK_BYTES> order;
      for (int i = 0; i < BLOCK_BYTES; i++) order[static_cast<std::size_t>(i)] = i;
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return margin[static_cast<std::size_t>(a)] < margin[static_cast<std::size_t>(b)];
      });
      const auto tryset = [&](int count) {
        *block = read;
        return Checkblockerasures(*block, std::span<const int>(order.data(), static_cast<std::size_t>(count)));
      };
      int n = -1;
      if (hidden == nullptr) {
        for (const int count : ERASURESETS)
          if ((n = tryset(count)) >= 0) break;
      } else {
        // The hidden bytes, then more of the least certain ones.
        for (int count = ncovered; n < 0 && count <= ERASURE_BUDGET; count = std::min(ERASURE_BUDGET, count + ERASURESETS[0])) {
          n = tryset(count);
          if (count == ERASURE_BUDGET) break;
        }
        // Only the hidden dots unknown, then also the least certain others.
        if (n < 0) n = Solvehidden(filtered[k], mean[k] + Shift(v) * Factor(v) * d, o, *hidden, read, block);
      }
      if (n < 0) continue;
      pd.orientation = o;
      pd.uncorrected = read;
      return std::min(n, 16);
    }
  }
  return 17;
}

}  // namespace

void Readdoubtful(const t_dotgrid& grid, const t_procdata& pd, t_doubtfulread* out, const t_dotmask& hidden) {
  const int start = Threadlastgood();
  const int v = start >= 0 && start < NVARIANT ? start : 0;
  const int k = v % 3;
  t_filtered filtered;
  const int mean = Filter(grid, Factor(k), pd.cmax, &filtered);
  const int o = pd.orientation >= 0 && pd.orientation < NORIENT ? pd.orientation : 0;
  out->margin.fill(0);
  Assemble(filtered, mean + Shift(v) * Factor(v) * ((pd.cmax - pd.cmin) / 16), o, &out->block, &out->margin);
  const std::array<int, BLOCK_BYTES> covered = Hiddenbytes(hidden, o);
  for (int i = 0; i < BLOCK_BYTES; i++)
    if (covered[static_cast<std::size_t>(i)] > 0) out->margin[static_cast<std::size_t>(i)] = 0;
}

int Recognizeerasures(t_data* block, const t_dotgrid& grid, t_procdata& pd) {
  return Readerasures(block, grid, pd, nullptr);
}

int Recognizehidden(t_data* block, const t_dotgrid& grid, t_procdata& pd, const t_dotmask& hidden) {
  return Readerasures(block, grid, pd, &hidden);
}

}  // namespace gs
