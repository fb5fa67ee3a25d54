#include "decoder/scanfiles/jpegentropy.h"

#include <cstdlib>
#include <cstring>

namespace gs {
namespace {

constexpr int LOOKBITS = 12;  // codes this short are found in one look

// A table for reading: codes up to LOOKBITS long in one look, longer ones
// by their length, as the library reads them.
struct t_huffread {
  std::array<std::uint16_t, 1 << LOOKBITS> look{};  // length << 8 | value, 0: longer or none
  // For AC tables: the bits of a code and its value together, when they fit
  // in the look, << 8 | the places the coefficient moves on (64: the block
  // ends); 0 where the look does not suffice.
  std::array<std::uint16_t, 1 << LOOKBITS> skip{};
  std::array<std::int32_t, 18> maxcode{};           // largest code of each length, -1: none
  std::array<std::int32_t, 17> offset{};            // value index minus first code of each length
  const t_hufftable* table = nullptr;
};

// The canonical codes of `table`: false when they do not fit their lengths.
template <typename F>
bool Eachcode(const t_hufftable& table, F each) {
  std::uint32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; len++) {
    for (int i = 0; i < table.bits[static_cast<std::size_t>(len)]; i++, k++, code++) {
      if (k >= 256 || code >= (1u << len)) return false;
      each(len, code, k);
    }
    code <<= 1;
  }
  return true;
}

bool Makeread(const t_hufftable& table, t_huffread& t) {
  t.table = &table;
  t.look.fill(0);
  t.maxcode.fill(-1);
  t.offset.fill(0);
  std::array<std::int32_t, 17> first{};
  std::array<bool, 17> seen{};
  const bool ok = Eachcode(table, [&](int len, std::uint32_t code, int k) {
    const auto l = static_cast<std::size_t>(len);
    if (!seen[l]) first[l] = static_cast<std::int32_t>(code), t.offset[l] = k - static_cast<std::int32_t>(code);
    seen[l] = true;
    t.maxcode[l] = static_cast<std::int32_t>(code);
    if (len <= LOOKBITS) {
      const std::uint32_t span = 1u << (LOOKBITS - len);
      for (std::uint32_t j = 0; j < span; j++)
        t.look[(code << (LOOKBITS - len)) | j] = static_cast<std::uint16_t>(len << 8 | table.values[static_cast<std::size_t>(k)]);
    }
  });
  t.maxcode[17] = 0x7FFFFFFF;  // ends the search for a code that is not there
  t.skip.fill(0);
  for (std::size_t i = 0; i < t.look.size(); i++) {
    const int len = t.look[i] >> 8, rs = t.look[i] & 0xFF, r = rs >> 4, size = rs & 15;
    if (len == 0 || len + size > LOOKBITS) continue;
    const int moves = size != 0 ? r + 1 : r == 15 ? 16 : 64;
    t.skip[i] = static_cast<std::uint16_t>((len + size) << 8 | moves);
  }
  return ok;
}

// The data read bit by bit, as the library reads it: a 0xFF is followed by a
// stuffed 0x00; any other byte after it is a marker, after which only zeros
// come. Remembers where its last bytes came from, to say where a bit lies.
class t_bitreader {
 public:
  t_bitreader(std::span<const std::uint8_t> data, std::uint64_t start) : data_(data), pos_(start >> 3) {
    Fill();
    Drop(static_cast<int>(start & 7));
  }

  // At least 32 bits at hand (a code and its value).
  void Need() {
    if (nbits_ < 32) [[unlikely]] Fill();
  }
  __attribute__((always_inline)) void Fill() {
    // Eight bytes at once where none of them is 0xFF.
    if (!marker_ && pos_ + 8 <= data_.size()) [[likely]] {
      std::uint64_t x = 0;
      std::memcpy(&x, data_.data() + pos_, 8);
      x = __builtin_bswap64(x);
      if (((~x - 0x0101010101010101u) & x & 0x8080808080808080u) == 0) {
        const int k = (64 - nbits_) / 8;
        Mark(pos_);
        const int keep = nbits_ + 8 * k;
        acc_ |= (x >> nbits_) & (keep == 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> keep));
        nbits_ = keep;
        pos_ += static_cast<std::uint64_t>(k);
        fetched_ += static_cast<std::uint64_t>(k);
        real_ += static_cast<std::uint64_t>(k);
        return;
      }
    }
    Fillbytes();
  }
  // Byte by byte, stuffed zeros and markers seen.
  __attribute__((noinline)) void Fillbytes() {
    while (nbits_ <= 56) {
      const std::uint64_t from = pos_;
      unsigned c = 0;
      if (!marker_ && pos_ < data_.size()) {
        c = data_[pos_];
        if (c != 0xFF) {
          pos_++;
        } else if (pos_ + 1 < data_.size() && data_[pos_ + 1] == 0) {
          pos_ += 2;
        } else {
          marker_ = true;
          c = 0;
        }
        if (!marker_) real_++;
      } else {
        marker_ = true;
      }
      Mark(from);
      fetched_++;
      acc_ |= std::uint64_t{c} << (56 - nbits_);
      nbits_ += 8;
    }
  }
  std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(acc_ >> (64 - n)); }
  void Drop(int n) {
    acc_ <<= n;
    nbits_ -= n;
  }
  std::uint32_t Get(int n) {
    if (n == 0) return 0;
    const std::uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  // The position of the next bit, byte * 8 + bit.
  std::uint64_t Position() const {
    const std::uint64_t used = fetched_ * 8 - static_cast<std::uint64_t>(nbits_);
    const std::uint64_t byte = used >> 3;
    // The last run of bytes read together that holds it.
    std::uint64_t i = runs_ - 1;
    while (runfetched_[i & 15] > byte) i--;
    return (runpos_[i & 15] + (byte - runfetched_[i & 15])) * 8 + (used & 7);
  }
  // True once bits beyond the data (or past a marker) were taken.
  bool Beyond() const { return fetched_ * 8 - static_cast<std::uint64_t>(nbits_) > real_ * 8; }

  // The next value of table `t`, -1 for a code it does not have.
  int Decode(const t_huffread& t) {
    const std::uint16_t e = t.look[Peek(LOOKBITS)];
    if (e != 0) {
      Drop(e >> 8);
      return e & 0xFF;
    }
    int len = LOOKBITS + 1;
    std::int32_t code = static_cast<std::int32_t>(Peek(len));
    while (code > t.maxcode[static_cast<std::size_t>(len)]) {
      if (++len > 16) return -1;
      code = static_cast<std::int32_t>(Peek(len));
    }
    Drop(len);
    return t.table->values[static_cast<std::size_t>(t.offset[static_cast<std::size_t>(len)] + code)];
  }

 private:
  std::span<const std::uint8_t> data_;
  std::uint64_t pos_;
  std::uint64_t acc_ = 0;  // bits from the most significant on
  int nbits_ = 0;
  std::uint64_t fetched_ = 0, real_ = 0;
  // Where the last runs of bytes read together begin: the count of bytes
  // read before each, and its place in the data.
  void Mark(std::uint64_t at) {
    runfetched_[runs_ & 15] = fetched_;
    runpos_[runs_ & 15] = at;
    runs_++;
  }
  std::array<std::uint64_t, 16> runfetched_{}, runpos_{};
  std::uint64_t runs_ = 0;
  bool marker_ = false;
};

std::int64_t Extend(std::uint32_t v, int s) {
  return v < (1u << (s - 1)) ? static_cast<std::int64_t>(v) - (std::int64_t{1} << s) + 1 : static_cast<std::int64_t>(v);
}

// One MCU, its DC differences added to `sums`; false for a code no table has.
bool Readmcu(t_bitreader& br, const t_scanblocks& scan, const std::array<t_huffread, 4>& dc,
             const std::array<t_huffread, 4>& ac, std::array<std::int64_t, MAX_SCANCOMPONENTS>& sums) {
  for (int b = 0; b < scan.blocks; b++) {
    const auto c = static_cast<std::size_t>(scan.component[static_cast<std::size_t>(b)]);
    br.Need();
    const int s = br.Decode(dc[c]);
    if (s < 0 || s > 15) return false;
    if (s != 0) sums[c] += Extend(br.Get(s), s);
    // The coefficients' walk of the library's decoder, a run past the
    // block's end included.
    for (int k = 1; k < 64; k++) {
      br.Need();
      if (const std::uint16_t e = ac[c].skip[br.Peek(LOOKBITS)]; e != 0) {
        br.Drop(e >> 8);
        k += (e & 0xFF) - 1;
        continue;
      }
      const int rs = br.Decode(ac[c]);
      if (rs < 0) return false;
      const int r = rs >> 4, size = rs & 15;
      if (size != 0) {
        k += r;
        br.Drop(size);
      } else {
        if (r != 15) break;
        k += 15;
      }
    }
  }
  return true;
}

}  // namespace

void Walkmcus(const t_scanblocks& scan, std::span<const std::uint8_t> data, std::uint64_t start, std::uint64_t stop,
              std::uint64_t most, bool guess, t_mcuwalk& walk) {
  walk = t_mcuwalk{};
  std::array<t_huffread, 4> dc, ac;
  for (int c = 0; c < scan.components; c++) {
    const auto i = static_cast<std::size_t>(c);
    if (!Makeread(scan.dc[static_cast<std::size_t>(scan.dctable[i])], dc[i]) ||
        !Makeread(scan.ac[static_cast<std::size_t>(scan.actable[i])], ac[i]))
      return;
  }
  const auto comps = static_cast<std::size_t>(scan.components);
  for (;;) {
    t_bitreader br(data, start);
    std::array<std::int64_t, MAX_SCANCOMPONENTS> sums{};
    bool failed = false;
    for (std::uint64_t n = 0;; n++) {
      const std::uint64_t at = br.Position();
      walk.at.push_back(at);
      walk.dc.insert(walk.dc.end(), sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(comps));
      if (at >= stop || n >= most) {
        walk.complete = true;
        return;
      }
      if (!Readmcu(br, scan, dc, ac, sums)) {
        failed = true;
        break;
      }
      if (br.Beyond()) {
        // The data ends: a guess has walked its piece, a true walk has not.
        walk.complete = guess;
        return;
      }
    }
    if (!failed || !guess) return;
    // A guess gone wrong: on from the byte after the fault, so that a
    // damaged piece is walked once.
    walk.at.clear();
    walk.dc.clear();
    std::uint64_t next = br.Position() / 8 + 1;
    if (next < data.size() && data[next] == 0 && data[next - 1] == 0xFF) next++;
    start = next * 8;
    if (start >= stop || next >= data.size()) {
      walk.complete = true;
      return;
    }
  }
}

namespace {

// Codes for writing: length 0 for a value the table does not have.
struct t_huffwrite {
  std::array<std::uint16_t, 256> code{};
  std::array<std::uint8_t, 256> len{};
};

bool Makewrite(const t_hufftable& table, t_huffwrite& t) {
  t = t_huffwrite{};
  return Eachcode(table, [&](int len, std::uint32_t code, int k) {
    const std::uint8_t v = table.values[static_cast<std::size_t>(k)];
    if (t.len[v] != 0) return;  // the reader finds the first
    t.code[v] = static_cast<std::uint16_t>(code);
    t.len[v] = static_cast<std::uint8_t>(len);
  });
}

class t_bitwriter {
 public:
  explicit t_bitwriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void Put(std::uint32_t v, int n) {
    if (n == 0) return;
    acc_ = (acc_ << n) | (v & ((1u << n) - 1));
    nbits_ += n;
    while (nbits_ >= 8) {
      const auto byte = static_cast<std::uint8_t>(acc_ >> (nbits_ - 8));
      out_.push_back(byte);
      if (byte == 0xFF) out_.push_back(0);
      nbits_ -= 8;
    }
    acc_ &= (std::uint64_t{1} << nbits_) - 1;
  }
  // The bits of a last, partial byte, at its top.
  int End() {
    if (nbits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - nbits_)));
    return nbits_;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int nbits_ = 0;
};

int Category(std::int64_t v) {
  int s = 0;
  for (std::uint64_t a = static_cast<std::uint64_t>(std::llabs(v)); a != 0; a >>= 1) s++;
  return s;
}

// DC differences that add up to `value`, in the categories the table has.
bool Splitdc(std::int64_t value, const t_huffwrite& t, std::size_t most, std::vector<std::int64_t>& diffs) {
  diffs.clear();
  while (value != 0) {
    int s = std::min(Category(value), 15);
    while (s > 0 && t.len[static_cast<std::size_t>(s)] == 0) s--;
    if (s == 0 || diffs.size() >= most) return false;
    const std::int64_t limit = (std::int64_t{1} << s) - 1;
    const std::int64_t d = value > 0 ? std::min(value, limit) : std::max(value, -limit);
    diffs.push_back(d);
    value -= d;
  }
  return true;
}

}  // namespace

bool Writeleadrow(const t_scanblocks& scan, std::span<const std::int64_t> dc, int bit, std::vector<std::uint8_t>& out) {
  out.clear();
  const auto comps = static_cast<std::size_t>(scan.components);
  std::array<t_huffwrite, 4> dcw, acw;
  std::array<std::vector<std::int64_t>, MAX_SCANCOMPONENTS> diffs;
  std::array<std::size_t, MAX_SCANCOMPONENTS> perrow{};
  for (int b = 0; b < scan.blocks; b++) perrow[static_cast<std::size_t>(scan.component[static_cast<std::size_t>(b)])] += scan.mcusperrow;
  for (std::size_t c = 0; c < comps; c++) {
    if (!Makewrite(scan.dc[static_cast<std::size_t>(scan.dctable[c])], dcw[c]) ||
        !Makewrite(scan.ac[static_cast<std::size_t>(scan.actable[c])], acw[c]) || dcw[c].len[0] == 0 ||
        acw[c].len[0] == 0 || !Splitdc(dc[c], dcw[c], perrow[c] - 1, diffs[c]))
      return false;
  }
  // The row's length in bits without extra coefficients.
  std::uint64_t length = 0;
  for (int b = 0; b < scan.blocks; b++) {
    const auto c = static_cast<std::size_t>(scan.component[static_cast<std::size_t>(b)]);
    length += scan.mcusperrow * (dcw[c].len[0] + acw[c].len[0]);
  }
  for (std::size_t c = 0; c < comps; c++) {
    for (std::int64_t d : diffs[c]) {
      const auto s = static_cast<std::size_t>(Category(d));
      length += dcw[c].len[s] + s - dcw[c].len[0];
    }
  }
  // Extra AC coefficients in the first component's blocks (their pixels are
  // thrown away) bring the end onto `bit`: the fewest that do, found by
  // their lengths modulo 8.
  const auto c0 = static_cast<std::size_t>(scan.component[0]);
  std::array<int, 8> steps{}, via{}, from{};
  steps.fill(-1);
  const int start = static_cast<int>(length % 8);
  steps[static_cast<std::size_t>(start)] = 0;
  for (int round = 0; round < 8; round++) {
    for (int r = 0; r < 8; r++) {
      if (steps[static_cast<std::size_t>(r)] != round) continue;
      for (int rs = 1; rs < 256; rs++) {
        if (acw[c0].len[static_cast<std::size_t>(rs)] == 0 || ((rs & 15) == 0 && rs != 0xF0)) continue;
        const int to = (r + acw[c0].len[static_cast<std::size_t>(rs)] + (rs & 15)) % 8;
        if (steps[static_cast<std::size_t>(to)] >= 0) continue;
        steps[static_cast<std::size_t>(to)] = round + 1;
        via[static_cast<std::size_t>(to)] = rs;
        from[static_cast<std::size_t>(to)] = r;
      }
    }
  }
  if (steps[static_cast<std::size_t>(bit)] < 0 || static_cast<std::uint64_t>(steps[static_cast<std::size_t>(bit)]) >= perrow[c0])
    return false;
  std::vector<int> extras;
  for (int r = bit; r != start; r = from[static_cast<std::size_t>(r)]) extras.push_back(via[static_cast<std::size_t>(r)]);

  t_bitwriter w(out);
  std::array<std::size_t, MAX_SCANCOMPONENTS> seen{};
  std::size_t extra = 0;
  for (std::uint64_t m = 0; m < scan.mcusperrow; m++) {
    for (int b = 0; b < scan.blocks; b++) {
      const auto c = static_cast<std::size_t>(scan.component[static_cast<std::size_t>(b)]);
      const std::size_t i = seen[c]++;
      const std::int64_t d = i < diffs[c].size() ? diffs[c][i] : 0;
      const auto s = static_cast<std::size_t>(Category(d));
      w.Put(dcw[c].code[s], dcw[c].len[s]);
      w.Put(static_cast<std::uint32_t>(d >= 0 ? d : d + (std::int64_t{1} << s) - 1), static_cast<int>(s));
      if (c == c0 && extra < extras.size()) {
        const auto rs = static_cast<std::size_t>(extras[extra++]);
        w.Put(acw[c].code[rs], acw[c].len[rs]);
        if ((rs & 15) != 0) w.Put(1u << ((rs & 15) - 1), static_cast<int>(rs & 15));  // any value of its size
      }
      w.Put(acw[c].code[0], acw[c].len[0]);
    }
  }
  return w.End() == bit;
}

}  // namespace gs
