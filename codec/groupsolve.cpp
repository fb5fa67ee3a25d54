/*
 * Recovers unknown bytes of several blocks by solving one linear system over GF(256). Solvegroup
 * numbers the unknowns, writes each block's parity checks and the XOR of the group as rows of a
 * matrix, reduces it, and puts the solutions into copies of the blocks. The copies replace the
 * caller's blocks only after each has passed Checkblock.
 */
#include "codec/groupsolve.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/ecc.h"
#include "codec/gf256.h"

namespace gs {

using gf256::Check;
using gf256::Inv;
using gf256::Mul;

bool Solvegroup(std::span<t_groupblock> blocks, const t_data& sum) {
  // The unknowns, numbered block by block.
  std::vector<std::array<int, BLOCK_BYTES>> var(blocks.size());
  int nvar = 0, lacking = 0;
  std::array<bool, BLOCK_BYTES> column{};  // a byte place unknown somewhere
  for (std::size_t m = 0; m < blocks.size(); m++) {
    bool any = false;
    for (int p = 0; p < BLOCK_BYTES; p++) {
      // Unknowns count up through the blocks and index the matrix columns; -1 marks a known byte.
      var[m][static_cast<std::size_t>(p)] = blocks[m].unknown[static_cast<std::size_t>(p)] ? nvar++ : -1;
      if (blocks[m].unknown[static_cast<std::size_t>(p)]) any = column[static_cast<std::size_t>(p)] = true;
    }
    lacking += any;
  }
  if (nvar == 0 || nvar > MAX_GROUP_UNKNOWNS) return false;
  // If ECC_ROOTS is 32, two blocks lacking the same 20 places have 2 * 32 + 20 - 32 = 52
  // independent equations for 40 unknowns, 12 to spare.
  const int places = static_cast<int>(std::count(column.begin(), column.end(), true));
  // The XOR checks of all places imply the sum of every block's parity
  // checks: those ECC_ROOTS equations check nothing more.
  if (lacking * ECC_ROOTS + places - ECC_ROOTS - nvar < ERASURE_SPARE) return false;

  // Rows: ECC_ROOTS parity checks per block with unknowns, one XOR check per
  // place; nvar coefficients and the right-hand side.
  const std::size_t width = static_cast<std::size_t>(nvar) + 1;
  std::vector<std::uint8_t> rows;
  rows.reserve((static_cast<std::size_t>(lacking) * ECC_ROOTS + static_cast<std::size_t>(places)) * width);
  for (std::size_t m = 0; m < blocks.size(); m++) {
    if (std::none_of(blocks[m].unknown.begin(), blocks[m].unknown.end(), [](bool u) { return u; })) continue;
    const auto bytes = Blockbytes(blocks[m].block);
    for (int i = 0; i < ECC_ROOTS; i++) {
      const std::size_t at = rows.size();
      rows.resize(at + width, 0);
      // Known bytes move to the right-hand side. Subtraction is XOR in this field, so no sign
      // changes.
      std::uint8_t rhs = 0;
      for (int p = 0; p < BLOCK_BYTES; p++) {
        const std::uint8_t h = Check(i, p);
        const int v = var[m][static_cast<std::size_t>(p)];
        if (v >= 0)
          rows[at + static_cast<std::size_t>(v)] = h;
        else
          rhs ^= Mul(h, bytes[static_cast<std::size_t>(p)]);
      }
      rows[at + width - 1] = rhs;
    }
  }
  const auto sumbytes = Blockbytes(sum);
  for (int p = 0; p < BLOCK_BYTES; p++) {
    // A place known in every block has no unknown to solve for and gets no row.
    if (!column[static_cast<std::size_t>(p)]) continue;
    const std::size_t at = rows.size();
    rows.resize(at + width, 0);
    std::uint8_t rhs = sumbytes[static_cast<std::size_t>(p)];
    for (std::size_t m = 0; m < blocks.size(); m++) {
      const int v = var[m][static_cast<std::size_t>(p)];
      if (v >= 0)
        rows[at + static_cast<std::size_t>(v)] = 1;
      else
        rhs ^= Blockbytes(blocks[m].block)[static_cast<std::size_t>(p)];
    }
    rows[at + width - 1] = rhs;
  }

  // Gauss-Jordan elimination; every unknown must find its pivot.
  const std::size_t nrow = rows.size() / width;
  const auto row = [&](std::size_t r) { return rows.data() + r * width; };
  std::size_t rank = 0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(nvar); c++) {
    std::size_t pivot = rank;
    while (pivot < nrow && row(pivot)[c] == 0) pivot++;
    // Without a pivot this unknown isn't determined by the equations, so the whole group is given
    // up.
    if (pivot == nrow) return false;
    if (pivot != rank) std::swap_ranges(row(pivot), row(pivot) + width, row(rank));
    std::uint8_t* pr = row(rank);
    const std::uint8_t inv = Inv(pr[c]);
    // Starting at c is enough: earlier steps cleared the columns to its left in this row.
    for (std::size_t k = c; k < width; k++) pr[k] = Mul(pr[k], inv);
    for (std::size_t r = 0; r < nrow; r++) {
      std::uint8_t* rr = row(r);
      if (r == rank || rr[c] == 0) continue;
      const std::uint8_t f = rr[c];
      for (std::size_t k = c; k < width; k++)
        if (pr[k] != 0) rr[k] ^= Mul(f, pr[k]);
    }
    // Each column yields a pivot or ends the call, so the pivot of unknown c lies in row c. Rows
    // beyond the last pivot end with zero coefficients, and a nonzero right-hand side there is a
    // contradiction.
    rank++;
  }
  // What the unknowns leave over must hold as well.
  for (std::size_t r = rank; r < nrow; r++)
    if (row(r)[width - 1] != 0) return false;

  std::vector<t_data> solved;
  for (std::size_t m = 0; m < blocks.size(); m++) {
    t_data b = blocks[m].block;
    auto bytes = Blockbytes(b);
    for (int p = 0; p < BLOCK_BYTES; p++) {
      const int v = var[m][static_cast<std::size_t>(p)];
      // Row v now reads "unknown v = right-hand side".
      if (v >= 0) bytes[static_cast<std::size_t>(p)] = row(static_cast<std::size_t>(v))[width - 1];
    }
    // Checkblock works on a copy, so nothing it changes gets into the result.
    t_data checked = b;
    if (Checkblock(checked) != 0) return false;
    solved.push_back(b);
  }
  // Reached only when all blocks passed, which keeps the input unchanged on failure.
  for (std::size_t m = 0; m < blocks.size(); m++) blocks[m].block = solved[m];
  return true;
}

}  // namespace gs
