/*
 * Turns the stored bytes of one PNG row back into pixel bytes by adding to each a prediction made
 * from bytes already restored. Unfilter chooses the prediction by filter type and passes the
 * left-neighbour filter to Addleft when pixels are one byte wide. Nothing is kept between calls,
 * so rows go top to bottom, the caller handing each restored row back as `above`.
 */
#include "decoder/scanfiles/pngfilter.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gs {
namespace {

// Paeth's choice among left, above and the corner.
inline unsigned Paeth(int a, int b, int c) {
  // Signed, since the estimate can leave the byte range. With a=50, b=80, c=60, p is 70 and the
  // distances are 20, 10 and 10: the tie goes to b.
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<unsigned>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

}  // namespace

void Addleft(const std::uint8_t* raw, std::uint8_t* out, std::size_t n) {
  std::size_t i = 0;
  std::uint8_t sum = 0;
#if defined(__SSE2__)
  // Sixteen running sums at once: each byte gains the bytes 1, 2, 4 and 8
  // places to its left, then the sum carried in from the bytes before.
  __m128i carry = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
    // For sixteen ones, the four steps leave 1,2,2..., then 1,2,3,4,4..., then 1 to 8 and eights,
    // then 1 to 16.
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    x = _mm_add_epi8(x, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
    // The last byte, in every place.
    const __m128i last = _mm_unpackhi_epi8(x, x);
    carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(last, 0xFF), 0xFF);
  }
  // Still zero when no block of sixteen ran.
  sum = static_cast<std::uint8_t>(_mm_cvtsi128_si32(carry));
#endif
  for (; i < n; i++) out[i] = sum = static_cast<std::uint8_t>(raw[i] + sum);
}

bool Unfilter(std::uint8_t type, const std::uint8_t* raw, const std::uint8_t* above, std::uint8_t* out, std::size_t n,
              std::size_t bpp) {
  const std::size_t head = std::min(bpp, n);  // the bytes with nothing to their left
  switch (type) {
    case 0:
      std::copy(raw, raw + n, out);
      return true;
    case 1:
      if (bpp == 1) {
        Addleft(raw, out, n);
        return true;
      }
      std::copy(raw, raw + head, out);
      // Must run upwards: each byte needs the restored one `bpp` places before it.
      for (std::size_t i = head; i < n; i++) out[i] = static_cast<std::uint8_t>(raw[i] + out[i - bpp]);
      return true;
    case 2: {
      std::size_t i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(r, a));
      }
#endif
      for (; i < n; i++) out[i] = static_cast<std::uint8_t>(raw[i] + above[i]);
      return true;
    }
    case 3:
      for (std::size_t i = 0; i < head; i++) out[i] = static_cast<std::uint8_t>(raw[i] + above[i] / 2);
      // Summed wider than a byte before halving: 200 and 101 give 150, not a wrapped 22.
      for (std::size_t i = head; i < n; i++)
        out[i] = static_cast<std::uint8_t>(raw[i] + (unsigned{out[i - bpp]} + above[i]) / 2);
      return true;
    case 4:
      // With left and corner zero, Paeth's choice always equals the byte above.
      for (std::size_t i = 0; i < head; i++) out[i] = static_cast<std::uint8_t>(raw[i] + above[i]);
      for (std::size_t i = head; i < n; i++)
        out[i] = static_cast<std::uint8_t>(raw[i] + Paeth(out[i - bpp], above[i], above[i - bpp]));
      return true;
    default:
      return false;
  }
}

}  // namespace gs
