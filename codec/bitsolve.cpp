/*
 * Treats each unknown bit as a variable in a linear system over GF(2) whose equations are the bits
 * of the block's Reed-Solomon checks. Solvebits sets up the equations from the known bits, reduces
 * them, tests the spare ones for contradictions and lets Checkblock decide last. All of this runs
 * on a copy, so the caller's block is written only on success.
 */
#include "codec/bitsolve.h"

#include <vector>

#include "codec/ecc.h"
#include "codec/gf256.h"

namespace gs {

namespace {

// Each root gives a check of one byte, hence 8 one-bit equations: 256 rows for 32 roots.
constexpr int CHECK_BITS = 8 * ECC_ROOTS;
constexpr int WORDS = (MAX_UNKNOWN_BITS + 63) / 64;

// One parity-check bit: which unknowns it sums, and what they must give.
struct t_row {
  std::array<std::uint64_t, WORDS> bits{};
  bool rhs = false;
};

}  // namespace

int Solvebits(t_data& block, const t_bitmask& unknown) {
  struct t_unknown {
    int byte, bit;
  };
  std::vector<t_unknown> vars;
  for (int p = 0; p < BLOCK_BYTES; p++)
    for (int b = 0; b < 8; b++)
      if ((unknown[static_cast<std::size_t>(p)] >> b) & 1u) vars.push_back({p, b});
  const int n = static_cast<int>(vars.size());
  if (n == 0 || n > MAX_UNKNOWN_BITS) return -1;

  // The checks of the known bits (the unknown ones taken as 0), and each
  // unknown bit's part in them.
  t_data known = block;
  auto kb = Blockbytes(known);
  for (int p = 0; p < BLOCK_BYTES; p++) kb[static_cast<std::size_t>(p)] &= static_cast<std::uint8_t>(~unknown[static_cast<std::size_t>(p)]);
  std::array<t_row, CHECK_BITS> rows{};
  for (int i = 0; i < ECC_ROOTS; i++) {
    std::uint8_t s = 0;
    for (int p = 0; p < BLOCK_BYTES; p++) s ^= gf256::Mul(gf256::Check(i, p), kb[static_cast<std::size_t>(p)]);
    for (int k = 0; k < 8; k++) rows[static_cast<std::size_t>(8 * i + k)].rhs = ((s >> k) & 1u) != 0;
    for (int j = 0; j < n; j++) {
      // Multiplying by a constant is linear over the bits, so the product with a single set bit
      // shows which of the 8 checks this unknown flips.
      const std::uint8_t c =
          gf256::Mul(gf256::Check(i, vars[static_cast<std::size_t>(j)].byte), static_cast<std::uint8_t>(1u << vars[static_cast<std::size_t>(j)].bit));
      for (int k = 0; k < 8; k++)
        if ((c >> k) & 1u) rows[static_cast<std::size_t>(8 * i + k)].bits[static_cast<std::size_t>(j / 64)] |= std::uint64_t{1} << (j % 64);
    }
  }
  // Gauss-Jordan elimination over GF(2).
  std::vector<int> pivotrow(static_cast<std::size_t>(n), -1);
  int rank = 0;
  for (int j = 0; j < n; j++) {
    const std::size_t w = static_cast<std::size_t>(j / 64);
    const std::uint64_t m = std::uint64_t{1} << (j % 64);
    int r = rank;
    while (r < CHECK_BITS && (rows[static_cast<std::size_t>(r)].bits[w] & m) == 0) r++;
    // No remaining row holds unknown j, so the checks leave it open and more than one solution
    // would fit.
    if (r == CHECK_BITS) return -1;
    std::swap(rows[static_cast<std::size_t>(r)], rows[static_cast<std::size_t>(rank)]);
    const t_row& pr = rows[static_cast<std::size_t>(rank)];
    for (int k = 0; k < CHECK_BITS; k++) {
      t_row& row = rows[static_cast<std::size_t>(k)];
      if (k == rank || (row.bits[w] & m) == 0) continue;
      for (std::size_t x = 0; x < WORDS; x++) row.bits[x] ^= pr.bits[x];
      row.rhs = row.rhs != pr.rhs;
    }
    pivotrow[static_cast<std::size_t>(j)] = rank++;
  }
  // These rows have no unknowns left, so their right side must be 0. With 192 unknowns, 64 such
  // rows remain as a test.
  for (int k = rank; k < CHECK_BITS; k++)
    if (rows[static_cast<std::size_t>(k)].rhs) return -1;

  for (int j = 0; j < n; j++)
    if (rows[static_cast<std::size_t>(pivotrow[static_cast<std::size_t>(j)])].rhs)
      kb[static_cast<std::size_t>(vars[static_cast<std::size_t>(j)].byte)] |= static_cast<std::uint8_t>(1u << vars[static_cast<std::size_t>(j)].bit);
  // Checkblock corrects in place, so it gets a copy; a positive result means a known bit was wrong
  // and is refused too.
  t_data check = known;
  if (Checkblock(check) != 0) return -1;
  int changed = 0;
  const auto was = Blockbytes(block);
  for (int p = 0; p < BLOCK_BYTES; p++) changed += kb[static_cast<std::size_t>(p)] != was[static_cast<std::size_t>(p)];
  block = known;
  return changed;
}

}  // namespace gs
