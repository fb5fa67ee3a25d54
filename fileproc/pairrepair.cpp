#include "fileproc/pairrepair.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include "fileproc/fileproc.h"

namespace gs {

namespace {

constexpr int ERASURESETS[] = {8, 16, 24};
constexpr int DATA_START = 4;  // bytes 4..93 are the data

// Read `a` taken as data block `offset`, with its doubtful data bytes taken
// from read `b` through `x` = A XOR B where `b` is sure of them.
bool Repair(const t_doubtfulread& a, int alimit, const t_doubtfulread& b, int blimit,
            const std::array<std::uint8_t, DATA_BYTES>& x, std::uint32_t offset, t_data* out) {
  t_data t = a.block;
  std::array<int, BLOCK_BYTES> margin = a.margin;
  t.addr = offset;  // the address is known
  for (int i = 0; i < DATA_START; i++) margin[static_cast<std::size_t>(i)] = std::numeric_limits<int>::max();
  for (int i = 0; i < DATA_BYTES; i++) {
    const std::size_t k = static_cast<std::size_t>(DATA_START + i);
    if (a.margin[k] < alimit && b.margin[k] >= blimit) {
      t.data[i] = static_cast<std::uint8_t>(b.block.data[i] ^ x[static_cast<std::size_t>(i)]);
      margin[k] = b.margin[k];
    }
  }
  std::array<int, BLOCK_BYTES> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
    return margin[static_cast<std::size_t>(p)] < margin[static_cast<std::size_t>(q)];
  });
  for (const int count : ERASURESETS) {
    t_data c = t;
    if (Checkblockerasures(c, std::span<const int>(order.data(), static_cast<std::size_t>(count))) < 0) continue;
    if (c.addr != offset) continue;
    *out = c;
    return true;
  }
  return false;
}

// Address bytes of read `r` that match data block `offset`.
int Addressmatch(const t_doubtfulread& r, std::uint32_t offset) {
  int same = 0;
  for (int i = 0; i < 4; i++) same += ((r.block.addr >> (8 * i)) & 0xFF) == ((offset >> (8 * i)) & 0xFF);
  return same;
}

// Whether the group at block g (r blocks) lacks exactly two data blocks and
// holds its recovery data: their positions, and A XOR B of their data (the
// complement of the recovery data XOR the good members).
bool Twogaps(const t_fproc& fp, std::uint64_t g, std::uint64_t r, std::uint64_t gaps[2],
             std::array<std::uint8_t, DATA_BYTES>* x) {
  int n = 0;
  for (std::uint64_t i = g; i < g + r; i++) {
    if (fp.datavalid[i] == BLOCK_MISSING) return false;
    if (fp.datavalid[i] == BLOCK_RECOVERY) {
      if (n == 2) return false;
      gaps[n++] = i;
    }
  }
  if (n != 2) return false;
  const std::uint8_t* rec = fp.data.data() + gaps[0] * DATA_BYTES;
  for (int k = 0; k < DATA_BYTES; k++) (*x)[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(~rec[k]);
  for (std::uint64_t i = g; i < g + r; i++) {
    if (fp.datavalid[i] != BLOCK_PRESENT) continue;
    for (int k = 0; k < DATA_BYTES; k++)
      (*x)[static_cast<std::size_t>(k)] ^= fp.data[i * DATA_BYTES + static_cast<std::size_t>(k)];
  }
  return true;
}

}  // namespace

int Doubtlimit(const t_doubtfulread& r) {
  std::array<int, BLOCK_BYTES> m = r.margin;
  std::nth_element(m.begin(), m.begin() + DOUBTFUL_BYTES, m.end());
  return m[DOUBTFUL_BYTES];
}

int Repairpairs(int slot, std::span<const t_doubtfulread> reads) {
  if (slot < 0 || slot >= NFILE || fproc[slot].busy == 0) return 0;
  t_fproc& fp = fproc[slot];
  if (fp.ngroup <= 0 || reads.size() < 2 || fp.minpageaddr > fp.maxpageaddr) return 0;
  reads = reads.first(std::min<std::size_t>(reads.size(), MAX_PAIR_READS));
  std::vector<int> limit(reads.size());
  for (std::size_t i = 0; i < reads.size(); i++) limit[i] = Doubtlimit(reads[i]);

  const std::uint64_t r = static_cast<std::uint64_t>(fp.ngroup);
  const std::uint64_t groupbytes = r * DATA_BYTES;
  const std::uint64_t last = r * (fp.maxpageaddr / groupbytes);
  const std::uint64_t nblock = static_cast<std::uint64_t>(fp.nblock);
  int repaired = 0, tries = 0;
  // First only the pairs whose address bytes mostly read right, in every
  // group; then, within the budget, all pairs.
  for (const int need : {3, 0}) {
    for (std::uint64_t g = r * (fp.minpageaddr / groupbytes); g <= last && g + r <= nblock; g += r) {
      std::uint64_t gaps[2];
      std::array<std::uint8_t, DATA_BYTES> x;
      if (!Twogaps(fp, g, r, gaps, &x)) continue;
      for (int which = 0; which < 2; which++) {
        const auto offset = static_cast<std::uint32_t>(gaps[which] * DATA_BYTES);
        const auto other = static_cast<std::uint32_t>(gaps[1 - which] * DATA_BYTES);
        bool done = false;
        for (std::size_t a = 0; a < reads.size() && !done && tries < MAX_PAIR_TRIES; a++) {
          if (Addressmatch(reads[a], offset) < need) continue;
          for (std::size_t b = 0; b < reads.size() && !done && tries < MAX_PAIR_TRIES; b++) {
            if (a == b || Addressmatch(reads[b], other) < need) continue;
            tries++;
            t_data block{};
            if (!Repair(reads[a], limit[a], reads[b], limit[b], x, offset, &block)) continue;
            t_block found{};
            found.addr = block.addr;
            std::copy(block.data, block.data + DATA_BYTES, found.data);
            if (Addblock(found, slot) == 0) {
              fp.recoveredblocks++;
              repaired++;
            }
            done = true;
          }
        }
        if (done) break;  // the recovery block rebuilds the other one
      }
    }
  }
  return repaired;
}

}  // namespace gs
