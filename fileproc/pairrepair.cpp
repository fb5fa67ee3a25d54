#include "fileproc/pairrepair.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

#include "codec/groupsolve.h"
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
  return std::max(1, m[DOUBTFUL_BYTES]);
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

namespace {

constexpr int ERASURE_BUDGET = ECC_BYTES - ERASURE_SPARE;
// Failed reads tried as a lacking block whose address no read shows.
constexpr int MAX_STRAY_READS = 8;
// Bytes doubted beyond a read's doubtful ones, per lacking block, in turn.
constexpr int JOINT_MORE[] = {0, 8};
// Per page: reads tried as one lacking block, and groups solved at once.
// A page of reads that fit no group (a blurred photo) must not cost more
// than its reading.
constexpr int MAX_MEMBER_TRIES = 512, MAX_JOINT_SOLVES = 8;

// One block of a group: known whole, or lacking with the read taken as it.
struct t_member {
  std::uint32_t addr = 0;
  bool known = false;
  t_data block{};
  std::vector<int> reads;  // candidate reads, likeliest first
};

t_data Sealed(std::uint32_t addr, const std::uint8_t* data) {
  t_data b{};
  b.addr = addr;
  std::copy(data, data + DATA_BYTES, b.data);
  Sealblock(b);
  return b;
}

// Member m taken as read `a` (or as nothing when a < 0), its doubtful bytes
// taken through the XOR where every other lacking member's read is sure;
// true with `out` when it decodes with its group's address.
bool Solvemember(const std::vector<t_member>& group, std::size_t m, int a, const std::vector<int>& chosen,
                 std::span<const t_doubtfulread> reads, const std::vector<int>& limit, const t_data& base,
                 t_data* out) {
  t_data t{};
  std::array<int, BLOCK_BYTES> margin;
  margin.fill(-1);  // doubtful
  if (a >= 0) {
    t = reads[static_cast<std::size_t>(a)].block;
    for (int p = 0; p < BLOCK_BYTES; p++) {
      const int v = reads[static_cast<std::size_t>(a)].margin[static_cast<std::size_t>(p)];
      margin[static_cast<std::size_t>(p)] = v < limit[static_cast<std::size_t>(a)] ? -1 : v;
    }
  }
  t.addr = group[m].addr;
  for (int p = 0; p < DATA_START; p++) margin[static_cast<std::size_t>(p)] = std::numeric_limits<int>::max();
  auto bytes = Blockbytes(t);
  const auto basebytes = Blockbytes(base);
  for (int p = DATA_START; p < BLOCK_BYTES; p++) {
    if (margin[static_cast<std::size_t>(p)] >= 0) continue;
    std::uint8_t v = basebytes[static_cast<std::size_t>(p)];
    int sure = std::numeric_limits<int>::max();
    for (std::size_t o = 0; o < group.size() && sure >= 0; o++) {
      if (o == m || group[o].known) continue;
      const int b = chosen[o];
      const int bm = b < 0 ? -1 : reads[static_cast<std::size_t>(b)].margin[static_cast<std::size_t>(p)];
      if (b < 0 || bm < limit[static_cast<std::size_t>(b)]) {
        sure = -1;
        break;
      }
      v ^= Blockbytes(reads[static_cast<std::size_t>(b)].block)[static_cast<std::size_t>(p)];
      sure = std::min(sure, bm);
    }
    if (sure < 0) continue;
    bytes[static_cast<std::size_t>(p)] = v;
    margin[static_cast<std::size_t>(p)] = sure;
  }
  const int doubtful = static_cast<int>(std::count(margin.begin(), margin.end(), -1));
  if (doubtful > ERASURE_BUDGET) return false;
  std::array<int, BLOCK_BYTES> order;
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
    return margin[static_cast<std::size_t>(p)] < margin[static_cast<std::size_t>(q)];
  });
  // The doubtful bytes, then more of the least certain others.
  for (int count = doubtful;; count = std::min(ERASURE_BUDGET, count + ERASURESETS[0])) {
    t_data c = t;
    if (Checkblockerasures(c, std::span<const int>(order.data(), static_cast<std::size_t>(count))) >= 0 &&
        c.addr == group[m].addr) {
      *out = c;
      return true;
    }
    if (count == ERASURE_BUDGET) return false;
  }
}

}  // namespace

t_data Groupxor(std::uint32_t offset, int r) {
  t_data x{};
  x.addr = Recoveryaddr(offset, r);
  for (int i = 0; i < r; i++) x.addr ^= offset + static_cast<std::uint32_t>(i) * DATA_BYTES;
  std::fill(std::begin(x.data), std::end(x.data), std::uint8_t{0xFF});
  Sealblock(x);
  // Sealing adds a constant to the linear part: an even number of sealed
  // blocks cancels it, so the XOR lacks it.
  if ((r + 1) % 2 == 0) {
    t_data zero{};
    Sealblock(zero);
    auto xb = Blockbytes(x);
    const auto zb = Blockbytes(zero);
    for (int p = 0; p < BLOCK_BYTES; p++) xb[static_cast<std::size_t>(p)] ^= zb[static_cast<std::size_t>(p)];
  }
  return x;
}

int Repairgroups(int slot, std::span<const t_doubtfulread> reads) {
  if (slot < 0 || slot >= NFILE || fproc[slot].busy == 0) return 0;
  t_fproc& fp = fproc[slot];
  if (fp.ngroup <= 0 || reads.empty() || fp.minpageaddr > fp.maxpageaddr) return 0;
  reads = reads.first(std::min<std::size_t>(reads.size(), MAX_PAIR_READS));
  std::vector<int> limit(reads.size());
  for (std::size_t i = 0; i < reads.size(); i++) limit[i] = Doubtlimit(reads[i]);

  const int rr = fp.ngroup;
  const std::uint64_t r = static_cast<std::uint64_t>(rr);
  const std::uint64_t groupbytes = r * DATA_BYTES;
  const std::uint64_t last = r * (fp.maxpageaddr / groupbytes);
  const std::uint64_t nblock = static_cast<std::uint64_t>(fp.nblock);
  int stored = 0, tries = 0, joints = 0;
  for (std::uint64_t g = r * (fp.minpageaddr / groupbytes); g <= last && g + r <= nblock; g += r) {
    const auto offset = static_cast<std::uint32_t>(g * DATA_BYTES);
    std::vector<t_member> group(static_cast<std::size_t>(rr) + 1);
    const std::uint8_t* recovery = nullptr;
    for (std::uint64_t i = 0; i < r; i++) {
      t_member& m = group[static_cast<std::size_t>(i)];
      m.addr = static_cast<std::uint32_t>((g + i) * DATA_BYTES);
      const std::uint8_t* data = fp.data.data() + (g + i) * DATA_BYTES;
      if (fp.datavalid[g + i] == BLOCK_RECOVERY) recovery = data;
      if (fp.datavalid[g + i] != BLOCK_PRESENT) continue;
      m.known = true;
      m.block = Sealed(m.addr, data);
    }
    t_member& rec = group.back();
    rec.addr = Recoveryaddr(offset, rr);
    if (recovery != nullptr) {
      rec.known = true;
      rec.block = Sealed(rec.addr, recovery);
    }
    int lacking = 0;
    for (const t_member& m : group) lacking += !m.known;
    if (lacking < 2) continue;
    // Everything but the lacking blocks' reads, through the XOR.
    t_data base = Groupxor(offset, rr);
    const auto xorin = [&](const t_data& b) {
      auto xb = Blockbytes(base);
      const auto bb = Blockbytes(b);
      for (int p = 0; p < BLOCK_BYTES; p++) xb[static_cast<std::size_t>(p)] ^= bb[static_cast<std::size_t>(p)];
    };
    for (const t_member& m : group)
      if (m.known) xorin(m.block);
    // Each lacking block's reads by its address, the closest first; blocks
    // of a group differ in one or two address bytes, so each read is taken
    // as the one block it matches best. Reads of no lacking block may be
    // one whose address bytes are hit.
    struct t_match {
      int score;
      std::size_t member;
      int read;
    };
    std::vector<t_match> matches;
    for (std::size_t m = 0; m < group.size(); m++) {
      if (group[m].known) continue;
      for (std::size_t a = 0; a < reads.size(); a++)
        if (const int score = Addressmatch(reads[a], group[m].addr); score >= 3)
          matches.push_back({score, m, static_cast<int>(a)});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const t_match& p, const t_match& q) { return p.score > q.score; });
    std::vector<char> used(reads.size(), 0);
    std::vector<int> chosen(group.size(), -1);
    for (const t_match& t : matches) {
      group[t.member].reads.push_back(t.read);
      if (used[static_cast<std::size_t>(t.read)] != 0 || chosen[t.member] >= 0) continue;
      used[static_cast<std::size_t>(t.read)] = 1;
      chosen[t.member] = t.read;
    }
    for (std::size_t m = 0; m < group.size(); m++)
      if (chosen[m] >= 0) {
        std::vector<int>& own = group[m].reads;
        std::stable_partition(own.begin(), own.end(), [&](int a) { return a == chosen[m]; });
      }
    std::vector<int> stray;
    for (std::size_t a = 0; a < reads.size() && stray.size() < MAX_STRAY_READS; a++)
      if (used[a] == 0) stray.push_back(static_cast<int>(a));
    const auto store = [&](std::size_t m, const t_data& solved) {
      group[m].known = true;
      group[m].block = solved;
      xorin(solved);
      lacking--;
      t_block found{};
      found.addr = solved.addr;
      found.recsize = m + 1 == group.size() ? static_cast<std::uint32_t>(groupbytes) : 0;
      std::copy(solved.data, solved.data + DATA_BYTES, found.data);
      if (Addblock(found, slot) == 0) {
        stored++;
        if (found.recsize == 0) fp.recoveredblocks++;
      }
    };
    for (bool progress = true; progress && lacking > 0;) {
      progress = false;
      for (std::size_t m = 0; m < group.size() && tries < MAX_MEMBER_TRIES; m++) {
        if (group[m].known) continue;
        std::vector<int> candidates = group[m].reads;
        if (candidates.empty()) candidates = stray;
        candidates.push_back(-1);  // from the others alone
        for (const int a : candidates) {
          if (tries++ >= MAX_MEMBER_TRIES) break;
          t_data solved{};
          if (!Solvemember(group, m, a, chosen, reads, limit, base, &solved)) continue;
          store(m, solved);
          progress = true;
          break;
        }
      }
    }
    if (lacking < 2) continue;
    // All lacking blocks at once: each block's parity and the group's XOR
    // are linear equations in their doubtful bytes; a wrong byte among the
    // others makes them disagree, so more of the least certain ones are
    // doubted in turn.
    std::vector<t_groupblock> joint;
    std::vector<std::size_t> which;
    bool solved = false;
    for (const int more : JOINT_MORE) {
      if (joints++ >= MAX_JOINT_SOLVES) break;
      joint.clear();
      which.clear();
      for (std::size_t m = 0; m < group.size(); m++) {
        if (group[m].known) continue;
        t_groupblock b{};
        b.unknown.fill(true);
        if (const int a = chosen[m]; a >= 0) {
          const t_doubtfulread& read = reads[static_cast<std::size_t>(a)];
          b.block = read.block;
          std::array<int, BLOCK_BYTES> order;
          std::iota(order.begin(), order.end(), 0);
          std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
            return read.margin[static_cast<std::size_t>(p)] < read.margin[static_cast<std::size_t>(q)];
          });
          const auto doubtful = static_cast<int>(std::count_if(read.margin.begin(), read.margin.end(), [&](int v) {
            return v < limit[static_cast<std::size_t>(a)];
          }));
          b.unknown.fill(false);
          for (int k = 0; k < std::min(BLOCK_BYTES, doubtful + more); k++) b.unknown[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = true;
        }
        b.block.addr = group[m].addr;
        std::fill(b.unknown.begin(), b.unknown.begin() + DATA_START, false);
        joint.push_back(b);
        which.push_back(m);
      }
      if ((solved = Solvegroup(joint, base))) break;
    }
    if (!solved) continue;
    for (std::size_t k = 0; k < joint.size(); k++) store(which[k], joint[k].block);
  }
  return stored;
}

}  // namespace gs
