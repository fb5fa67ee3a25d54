#include "decoder/labelread.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <span>

#include "fileproc/pairrepair.h"

namespace gs {

namespace {

constexpr int VARIANTS = 9;  // threshold variants Readdoubtful knows
// Erasures tried besides the known bytes, in small steps up to what
// Checkblockerasures leaves without errors: a few surviving errors need
// every wrong byte among the erasures but few others.
constexpr int MAX_ERASURES = ECC_BYTES - ERASURE_SPARE, ERASURE_STEP = 2;
// Bytes of the block: the address, the name field and its zero half
// (the name's last character is always 0), the data after it.
constexpr int ADDR_BYTES = 4, NAME_AT = 30, ZERO_AT = NAME_AT + FILENAME_CHARS, ZERO_END = NAME_AT + NAME_BYTES;
constexpr int ECC_AT = BLOCK_BYTES - ECC_BYTES;
constexpr int DATA_AT = ADDR_BYTES, DATA_END = DATA_AT + DATA_BYTES;
// Name lengths tried, the likeliest first.
constexpr int NAME_GUESSES = 2;

// Sets the bytes from..to-1 of `r` to `value`, certain.
void Know(t_doubtfulread& r, int from, int to, std::uint8_t value) {
  const std::span<std::uint8_t, BLOCK_BYTES> bytes = Blockbytes(r.block);
  for (int i = from; i < to; i++) {
    bytes[static_cast<std::size_t>(i)] = value;
    r.margin[static_cast<std::size_t>(i)] = INT_MAX;
  }
}

int Medianmargin(const t_doubtfulread& r, int from, int to) {
  std::array<int, BLOCK_BYTES> m{};
  std::copy(r.margin.begin() + from, r.margin.begin() + to, m.begin());
  const auto mid = m.begin() + (to - from) / 2;
  std::nth_element(m.begin(), mid, m.begin() + (to - from));
  return *mid;
}

// The name lengths whose padding reads least certain and whose characters
// most certain, as margins above and below the name field's median.
std::array<int, NAME_GUESSES> Guessnamelengths(const t_doubtfulread& r) {
  const int median = Medianmargin(r, NAME_AT, ZERO_AT);
  std::array<int, FILENAME_CHARS + 1> score{};
  for (int len = 0; len <= FILENAME_CHARS; len++)
    for (int i = 0; i < FILENAME_CHARS; i++) {
      const bool sure = r.margin[static_cast<std::size_t>(NAME_AT + i)] > median;
      score[static_cast<std::size_t>(len)] += (i < len) == sure ? 1 : 0;
    }
  std::array<int, NAME_GUESSES> best{};
  for (int& b : best) {
    const auto top = std::max_element(score.begin(), score.end());
    b = static_cast<int>(top - score.begin());
    *top = -1;
  }
  return best;
}

int Tryerasures(t_data* block, const t_doubtfulread& r, std::uint32_t addr) {
  std::array<int, BLOCK_BYTES> order;
  for (int i = 0; i < BLOCK_BYTES; i++) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return r.margin[static_cast<std::size_t>(a)] < r.margin[static_cast<std::size_t>(b)];
  });
  for (int count = 0; count <= MAX_ERASURES; count += ERASURE_STEP) {
    t_data b = r.block;
    const int n = Checkblockerasures(b, std::span<const int>(order.data(), static_cast<std::size_t>(count)));
    if (n < 0 || b.addr != addr) continue;
    *block = b;
    return std::min(n, 16);
  }
  return 17;
}

// Reads the cell with every threshold variant in turn until `tryread`
// (which gets the doubtful reading and returns 0..16 or 17) accepts one.
template <typename F>
int Eachvariant(const t_dotgrid& grid, t_procdata& pd, F&& tryread) {
  int& variant = Threadlastgood();
  const int keep = variant;
  int result = 17;
  for (int v = 0; v < VARIANTS && result > 16; v++) {
    variant = v;
    t_doubtfulread read{};
    Readdoubtful(grid, pd, &read);
    result = tryread(read);
  }
  variant = keep;
  return result;
}

}  // namespace

int Recognizelabel(t_data* block, const t_dotgrid& grid, t_procdata& pd) {
  if (block == nullptr || pd.orientation < 0) return 17;
  return Eachvariant(grid, pd, [&](t_doubtfulread& read) {
    // A label shows its zero half as flat grey: its bytes far less certain
    // than the parity's random ones. Other cells are not tried.
    if (2 * Medianmargin(read, ZERO_AT, ZERO_END) >= Medianmargin(read, ECC_AT, BLOCK_BYTES)) return 17;
    Know(read, 0, ADDR_BYTES, 0xFF);
    Know(read, ZERO_AT, ZERO_END, 0);
    for (const int len : Guessnamelengths(read)) {
      t_doubtfulread r = read;
      Know(r, NAME_AT + len, ZERO_AT, 0);
      const int result = Tryerasures(block, r, SUPERBLOCK_ADDR);
      if (result <= 16) {
        pd.uncorrected = read.block;
        return result;
      }
    }
    return 17;
  });
}

bool Lastblockhere(const t_superblock& label, std::uint32_t* addr, int* used) {
  if (label.addr == 0 || label.datasize == 0 || label.pagesize == 0 || label.page == 0) return false;
  const std::uint32_t last = (label.datasize - 1) / DATA_BYTES * DATA_BYTES;
  const std::uint64_t pagestart = static_cast<std::uint64_t>(label.page - 1) * label.pagesize;
  if (last < pagestart || last >= pagestart + label.pagesize) return false;
  *addr = last;
  *used = static_cast<int>(label.datasize - last);
  return true;
}

bool Flattail(const t_doubtfulread& r, int used) {
  return used > 0 && DATA_END - (DATA_AT + used) >= 2 * ADDR_BYTES &&
         2 * Medianmargin(r, DATA_AT + used, DATA_END) < Medianmargin(r, ECC_AT, BLOCK_BYTES);
}

int Recognizetail(t_data* block, const t_dotgrid& grid, t_procdata& pd) {
  std::uint32_t last = 0;
  int used = 0;
  if (block == nullptr || pd.orientation < 0 || !Lastblockhere(pd.superblock, &last, &used)) return 17;
  return Eachvariant(grid, pd, [&](const t_doubtfulread& read) {
    // As for a label: only a cell whose zero tail reads flat.
    if (!Flattail(read, used)) return 17;
    t_doubtfulread r = read;
    for (int i = 0; i < ADDR_BYTES; i++) Know(r, i, i + 1, static_cast<std::uint8_t>(last >> (8 * i)));
    Know(r, DATA_AT + used, DATA_END, 0);
    const int result = Tryerasures(block, r, last);
    if (result <= 16) pd.uncorrected = read.block;
    return result;
  });
}

}  // namespace gs
