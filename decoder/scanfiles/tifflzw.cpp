#include "decoder/scanfiles/tifflzw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace gs {
namespace {

constexpr unsigned LZW_CLEAR = 256, LZW_END = 257, LZW_FIRST = 258;
constexpr unsigned LZW_MINBITS = 9, LZW_MAXBITS = 12, LZW_CODES = 1u << LZW_MAXBITS;

// Where a code's string already stands in the output.
struct t_lzwstring {
  std::uint32_t at;
  std::uint32_t length;
};

// The codes of a strip, most significant bit first.
class t_msbcodes {
 public:
  explicit t_msbcodes(std::span<const std::uint8_t> raw) : raw_(raw), bits_(std::uint64_t{raw.size()} * 8) {}
  bool Has(unsigned width) const { return at_ + width <= bits_; }
  // The next `width` bits; Has(width) first.
  unsigned Take(unsigned width) {
    const std::size_t byte = static_cast<std::size_t>(at_ >> 3);
    std::uint64_t v = 0;
    if (byte + 8 <= raw_.size()) {
      std::memcpy(&v, raw_.data() + byte, 8);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    } else {
      for (std::size_t i = byte; i < raw_.size(); i++) v |= std::uint64_t{raw_[i]} << (56 - 8 * (i - byte));
    }
    const unsigned code = static_cast<unsigned>((v << (at_ & 7)) >> (64 - width));
    at_ += width;
    return code;
  }

 private:
  std::span<const std::uint8_t> raw_;
  std::uint64_t bits_;
  std::uint64_t at_ = 0;
};

// Copies `n` >= 1 bytes, 32 at once (most strings are shorter: one branch
// fewer), then 16 at a time, reading and writing up to 31 more; `to` lies
// at least `n` bytes after `from`, so every byte wanted is read before any
// copy overwrites it (the extra ones are scratch).
inline void Copystring(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::uint8_t chunk[16];
  std::memcpy(chunk, from, 16);
  std::memcpy(to, chunk, 16);
  std::memcpy(chunk, from + 16, 16);
  std::memcpy(to + 16, chunk, 16);
  for (std::size_t i = 32; i < n; i += 16) {
    std::memcpy(chunk, from + i, 16);
    std::memcpy(to + i, chunk, 16);
  }
}

}  // namespace

bool Decodetifflzw(std::span<const std::uint8_t> raw, std::span<std::uint8_t> out, std::size_t want) {
  if (want == 0 || want > 0xFFFFFFFFu || out.size() < want + TIFFLZW_SLACK) return false;
  std::vector<t_lzwstring> table(LZW_CODES);
  t_msbcodes codes(raw);
  std::uint8_t* const o = out.data();
  unsigned width = LZW_MINBITS, next = LZW_FIRST;
  bool cleared = false;
  std::size_t at = 0, prevat = 0, prevlength = 0;  // prevlength 0: no string since the Clear
  while (at < want) {
    if (!codes.Has(width)) return false;
    const unsigned code = codes.Take(width);
    if (code == LZW_CLEAR) {
      width = LZW_MINBITS, next = LZW_FIRST, prevlength = 0, cleared = true;
      continue;
    }
    // Before the first Clear (old-style LZW begins so), or the end too soon.
    if (!cleared || code == LZW_END) return false;
    std::size_t length;
    if (code < LZW_CLEAR) {
      o[at] = static_cast<std::uint8_t>(code);
      length = 1;
    } else if (code < next) {
      const t_lzwstring s = table[code];
      length = s.length;
      Copystring(o + at, o + s.at, std::min(length, want - at));
    } else if (code == next && prevlength > 0) {
      // The string being defined: the previous one and its own first byte.
      length = prevlength + 1;
      Copystring(o + at, o + prevat, std::min(prevlength, want - at));
      if (at + prevlength < want) o[at + prevlength] = o[prevat];
    } else {
      return false;
    }
    if (prevlength > 0) {
      if (next == LZW_CODES) return false;
      // The previous string and this one's first byte lie side by side.
      table[next++] = {static_cast<std::uint32_t>(prevat), static_cast<std::uint32_t>(prevlength + 1)};
      if (next == (1u << width) - 1 && width < LZW_MAXBITS) width++;
    }
    prevat = at, prevlength = length;
    at += length;
  }
  return true;
}

}  // namespace gs
