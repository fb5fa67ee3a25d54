#include "codec/sha256.h"

#if defined(__x86_64__) || defined(__i386__)
#define GS_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/sha256blocks.h"

namespace gs {
namespace {

// FIPS 180-4, 4.2.2: the round constants.
constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01,
    0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc,
    0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// FIPS 180-4, 5.3.3: the initial hash value.
constexpr std::array<std::uint32_t, 8> START = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

#ifdef GS_SHA_INSTRUCTIONS
__attribute__((target("sha,sse4.1,ssse3"))) void Blocksshani(std::array<std::uint32_t, 8>& h, const std::uint8_t* data,
                                                             std::size_t blocks) {
  const __m128i bytes = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0])), 0xB1);  // CDAB
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4])), 0x1B);  // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);  // CDGH
  for (; blocks > 0; blocks--, data += 64) {
    const __m128i abef = state0, cdgh = state1;
    __m128i w[4];
    // Four rounds a group; the schedule runs three groups ahead. Unrolled,
    // the conditions fold away.
#pragma GCC unroll 16
    for (int g = 0; g < 16; g++) {
      if (g < 4) w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), bytes);
      __m128i msg = _mm_add_epi32(w[g % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&K[4 * g])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      if (g >= 3 && g <= 14) {
        __m128i& next = w[(g + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[g % 4], w[(g + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, w[g % 4]);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      if (g >= 1 && g <= 12) w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], w[g % 4]);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);  // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);  // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);  // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), state1);
}

bool Hasshani() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}
#else
void Blocksshani(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t) {}
bool Hasshani() { return false; }
#endif

}  // namespace

// FIPS 180-4, 6.2.2.
void Sha256blocksportable(std::array<std::uint32_t, 8>& h, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; blocks--, data += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; i++) w[i] = Big32(data + 4 * i);
    for (int i = 16; i < 64; i++) {
      const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; i++) {
      const std::uint32_t t1 = k + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
      const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
}

bool Sha256hasinstructions() {
  static const bool has = Hasshani();
  return has;
}

void Sha256blocks(std::array<std::uint32_t, 8>& h, const std::uint8_t* data, std::size_t blocks) {
  if (Sha256hasinstructions())
    Blocksshani(h, data, blocks);
  else
    Sha256blocksportable(h, data, blocks);
}

struct Sha256stream::t_state {
  std::array<std::uint32_t, 8> h = START;
  std::array<std::uint8_t, 64> pending{};
  std::size_t held = 0;  // bytes in `pending`
  std::uint64_t total = 0;
};

Sha256stream::Sha256stream() : state(std::make_unique<t_state>()) {}
Sha256stream::~Sha256stream() = default;
Sha256stream::Sha256stream(Sha256stream&&) noexcept = default;
Sha256stream& Sha256stream::operator=(Sha256stream&&) noexcept = default;

// A stream moved from gets a fresh state when used again.
void Sha256stream::Restart() { state = std::make_unique<t_state>(); }

void Sha256stream::Add(std::span<const std::uint8_t> bytes) {
  if (!state) Restart();
  t_state& s = *state;
  s.total += bytes.size();
  if (s.held > 0) {
    const std::size_t n = std::min(bytes.size(), 64 - s.held);
    std::memcpy(s.pending.data() + s.held, bytes.data(), n);
    s.held += n;
    bytes = bytes.subspan(n);
    if (s.held < 64) return;
    Sha256blocks(s.h, s.pending.data(), 1);
    s.held = 0;
  }
  const std::size_t whole = bytes.size() / 64;
  if (whole > 0) Sha256blocks(s.h, bytes.data(), whole);
  bytes = bytes.subspan(whole * 64);
  if (!bytes.empty()) std::memcpy(s.pending.data(), bytes.data(), bytes.size());
  s.held = bytes.size();
}

t_sha256 Sha256stream::Finish() {
  if (!state) Restart();
  t_state& s = *state;
  const std::uint64_t bits = s.total * 8;
  // The mark, zeros up to 56 bytes of the last block, and the length in bits.
  std::array<std::uint8_t, 72> tail{};
  tail[0] = 0x80;
  const std::size_t pad = (s.held < 56 ? 56 : 120) - s.held;
  for (int i = 0; i < 8; i++) tail[pad + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Add(std::span<const std::uint8_t>(tail.data(), pad + 8));
  t_sha256 d{};
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 4; k++)
      d[static_cast<std::size_t>(4 * i + k)] = static_cast<std::uint8_t>(s.h[static_cast<std::size_t>(i)] >> (24 - 8 * k));
  Restart();
  return d;
}

t_sha256 Sha256(std::span<const std::uint8_t> bytes) {
  Sha256stream s;
  s.Add(bytes);
  return s.Finish();
}

std::array<char, 2 * SHA256_BYTES + 1> Sha256text(const t_sha256& digest) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::array<char, 2 * SHA256_BYTES + 1> t{};
  for (int i = 0; i < SHA256_BYTES; i++) {
    t[static_cast<std::size_t>(2 * i)] = HEX[digest[static_cast<std::size_t>(i)] >> 4];
    t[static_cast<std::size_t>(2 * i + 1)] = HEX[digest[static_cast<std::size_t>(i)] & 15];
  }
  return t;
}

}  // namespace gs
