/*
 * Computes parity chunks from data chunks and rebuilds lost data chunks, one stripe at a time.
 * Both directions end in Dotproducts: encoding feeds it the parity rows of Generator, restoring
 * feeds it rows of an inverted matrix of survivors. Stripechunks alone sizes a stripe, so both
 * directions deal the chunks alike. Restoring needs the k, m and stripes used for encoding, since
 * the chunks don't record them.
 */
#include "codec/erasure.h"

#include <isa-l/erasure_code.h>

#include <algorithm>
#include <vector>

namespace gs {
namespace {

// Tables of ISA-L: 32 bytes per coefficient.
constexpr std::size_t TABLE_BYTES = 32;

// Stripe 0 gets the first chunk of each round and so is the largest: checking it covers the
// others. stripes <= k leaves no stripe without data.
bool Validstripes(int k, int m, int stripes) {
  if (k < 1 || m < 0 || stripes < 1 || stripes > k) return false;
  return Stripechunks(k, stripes, 0) + Stripechunks(m, stripes, 0) <= ERASURE_MAX_CHUNKS;
}

// The generator of a stripe: ks identity rows over ms Cauchy rows.
std::vector<unsigned char> Generator(int ks, int ms) {
  std::vector<unsigned char> a(static_cast<std::size_t>(ks + ms) * static_cast<std::size_t>(ks));
  // ISA-L takes all rows first, then the columns. Any ks rows of this matrix are independent, so
  // any ks chunks of a stripe suffice to restore it.
  gf_gen_cauchy1_matrix(a.data(), ks + ms, ks);
  return a;
}

// out[r] = sum of coefficients rows[r] times in[], len bytes each.
void Dotproducts(std::vector<unsigned char>& rows, int ninputs, int noutputs, std::vector<unsigned char*>& in,
                 std::vector<unsigned char*>& out, std::size_t len) {
  if (noutputs == 0 || len == 0) return;
  std::vector<unsigned char> tables(TABLE_BYTES * static_cast<std::size_t>(ninputs) * static_cast<std::size_t>(noutputs));
  ec_init_tables(ninputs, noutputs, rows.data(), tables.data());
  // ISA-L takes int lengths: long chunks go in pieces.
  constexpr std::size_t PIECE = std::size_t{1} << 30;
  // The tables depend on the coefficients alone and serve every piece. A len of 2.5 GiB runs as 1,
  // 1 and 0.5 GiB.
  for (std::size_t done = 0; done < len; done += PIECE) {
    const std::size_t n = std::min(PIECE, len - done);
    std::vector<unsigned char*> i2(in.size()), o2(out.size());
    for (std::size_t i = 0; i < in.size(); i++) i2[i] = in[i] + done;
    for (std::size_t i = 0; i < out.size(); i++) o2[i] = out[i] + done;
    ec_encode_data(static_cast<int>(n), ninputs, noutputs, tables.data(), i2.data(), o2.data());
  }
}

}  // namespace

int Stripechunks(int n, int stripes, int s) {
  if (stripes < 1 || s < 0 || s >= stripes || n <= s) return 0;
  // Rounds (n - s) / stripes up: 10 chunks in 4 stripes give 3, 3, 2, 2.
  return (n - s + stripes - 1) / stripes;
}

int Erasurestripes(int k, int m) {
  if (k < 1 || m < 0) return 0;
  // For k = 300, m = 30 one stripe would hold 330 chunks, two hold at most 150 + 15 = 165, so the
  // result is 2.
  for (int s = 1; s <= k; s++)
    if (Stripechunks(k, s, 0) + Stripechunks(m, s, 0) <= ERASURE_MAX_CHUNKS) return s;
  return k;
}

int Erasureencode(std::span<const std::uint8_t* const> data, std::span<std::uint8_t* const> parity, std::size_t len,
                  int stripes) {
  const int k = static_cast<int>(data.size()), m = static_cast<int>(parity.size());
  // All arguments are checked before the first write, so -1 leaves the parity untouched.
  if (!Validstripes(k, m, stripes)) return -1;
  for (const auto* p : data)
    if (p == nullptr) return -1;
  for (auto* p : parity)
    if (p == nullptr) return -1;
  for (int s = 0; s < stripes; s++) {
    const int ks = Stripechunks(k, stripes, s), ms = Stripechunks(m, stripes, s);
    // With fewer parity chunks than stripes, the last stripes have none.
    if (ms == 0) continue;
    std::vector<unsigned char> a = Generator(ks, ms);
    // Skips the ks * ks identity bytes: data chunks are their own code symbols.
    std::vector<unsigned char> rows(a.begin() + static_cast<std::ptrdiff_t>(ks) * ks, a.end());
    std::vector<unsigned char*> in, out;
    for (int t = 0; t < ks; t++) in.push_back(const_cast<unsigned char*>(data[static_cast<std::size_t>(s + t * stripes)]));
    for (int t = 0; t < ms; t++) out.push_back(parity[static_cast<std::size_t>(s + t * stripes)]);
    Dotproducts(rows, ks, ms, in, out, len);
  }
  return 0;
}

int Erasurerestore(std::span<std::uint8_t* const> chunks, std::span<std::uint8_t> present, int k, int m, int stripes,
                   std::size_t len) {
  if (!Validstripes(k, m, stripes) || chunks.size() != static_cast<std::size_t>(k + m) || present.size() != chunks.size())
    return -1;
  int restored = 0;
  for (int s = 0; s < stripes; s++) {
    const int ks = Stripechunks(k, stripes, s), ms = Stripechunks(m, stripes, s);
    // Rows of the stripe's generator and the chunk each stands for.
    std::vector<std::size_t> chunkof;
    // With k = 5, m = 2, stripes = 2, stripe 1 has the chunks 1, 3 and 5 + 1 = 6.
    for (int t = 0; t < ks; t++) chunkof.push_back(static_cast<std::size_t>(s + t * stripes));
    for (int t = 0; t < ms; t++) chunkof.push_back(static_cast<std::size_t>(k + s + t * stripes));
    std::vector<int> lost, survivors;
    for (int row = 0; row < ks + ms; row++) {
      const bool here = present[chunkof[static_cast<std::size_t>(row)]] != 0 && chunks[chunkof[static_cast<std::size_t>(row)]] != nullptr;
      if (row < ks && !here) lost.push_back(row);
      // Exactly ks survivors make the matrix square; data rows come first.
      if (here && static_cast<int>(survivors.size()) < ks) survivors.push_back(row);
    }
    if (lost.empty() || static_cast<int>(survivors.size()) < ks) continue;
    bool writable = true;
    for (int row : lost) writable = writable && chunks[chunkof[static_cast<std::size_t>(row)]] != nullptr;
    if (!writable) continue;
    const std::vector<unsigned char> a = Generator(ks, ms);
    const auto uks = static_cast<std::size_t>(ks);
    std::vector<unsigned char> b(uks * uks), inverse(uks * uks);
    for (std::size_t r = 0; r < uks; r++)
      for (std::size_t c = 0; c < uks; c++) b[r * uks + c] = a[static_cast<std::size_t>(survivors[r]) * uks + c];
    // The inversion overwrites b, which isn't needed afterwards.
    if (gf_invert_matrix(b.data(), inverse.data(), ks) != 0) continue;
    // A lost data chunk is its row of the inverse applied to the survivors.
    std::vector<unsigned char> rows;
    std::vector<unsigned char*> in, out;
    for (int row : lost) {
      rows.insert(rows.end(), inverse.begin() + static_cast<std::ptrdiff_t>(row) * ks,
                  inverse.begin() + static_cast<std::ptrdiff_t>(row + 1) * ks);
      out.push_back(chunks[chunkof[static_cast<std::size_t>(row)]]);
    }
    // The inputs must stand in the order of the rows of b, or the inverse would weight the wrong
    // chunks.
    for (int row : survivors) in.push_back(chunks[chunkof[static_cast<std::size_t>(row)]]);
    Dotproducts(rows, ks, static_cast<int>(lost.size()), in, out, len);
    // Marked only once rebuilt; lost parity chunks aren't in this list and stay unmarked.
    for (int row : lost) present[chunkof[static_cast<std::size_t>(row)]] = 1;
    restored += static_cast<int>(lost.size());
  }
  return restored;
}

}  // namespace gs
