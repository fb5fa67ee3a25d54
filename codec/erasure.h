#pragma once
// Erasure code across equal chunks: k data chunks and m parity chunks, any m
// of which may be lost. A systematic Reed-Solomon code over GF(2^8) (field
// polynomial x^8+x^4+x^3+x^2+1, 0x11D) with a Cauchy generator, computed
// byte position by byte position with Intel ISA-L.
//
// A code word holds at most 255 chunks, so the chunks are dealt into
// `stripes` code words: data chunk i and parity chunk j belong to stripe
// i mod stripes and j mod stripes, in the order of their index. Stripe s of
// ks data and ms parity chunks computes parity row t as
//   p_t = sum over data rows u of inv((ks + t) XOR u) * d_u
// (inv = multiplicative inverse in the field), the rows below the identity
// of ISA-L's gf_gen_cauchy1_matrix.

#include <cstddef>
#include <cstdint>
#include <span>

namespace gs {

inline constexpr int ERASURE_MAX_CHUNKS = 255;  // chunks of one stripe

/// The fewest stripes that keep every stripe of k data and m parity chunks
/// within 255 chunks; 0 when k < 1 or m < 0.
int Erasurestripes(int k, int m);

/// Chunks of stripe `s` among `n` chunks dealt into `stripes` stripes.
int Stripechunks(int n, int stripes, int s);

/// Computes the parity chunks of `data` (k pointers) into `parity` (m
/// pointers), `len` bytes each, with the chunks dealt into `stripes` stripes
/// (Erasurestripes(k, m) or more). Returns 0, or -1 for bad arguments (a
/// stripe beyond 255 chunks or without data, a null pointer).
int Erasureencode(std::span<const std::uint8_t* const> data, std::span<std::uint8_t* const> parity, std::size_t len,
                  int stripes);

/// Restores lost data chunks in place. `chunks` holds k + m pointers, data
/// chunks first, each `len` bytes; `present` says which of them hold their
/// bytes. A lost data chunk's pointer is where it is rebuilt (a lost parity
/// chunk's pointer may be null). Each stripe that lost no more chunks than
/// it has parity chunks is restored and its data chunks marked present; the
/// others are left as they are.
/// Returns the number of data chunks restored, or -1 for bad arguments.
int Erasurerestore(std::span<std::uint8_t* const> chunks, std::span<std::uint8_t> present, int k, int m, int stripes,
                   std::size_t len);

}  // namespace gs
