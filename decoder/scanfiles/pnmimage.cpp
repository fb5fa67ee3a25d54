// Netpbm pictures: a text header ("P1".."P6", width, height, maxval, with
// comments from '#' to the end of a line), then the samples as text (P1..P3)
// or as bytes (P4..P6; P4 packs 8 pixels a byte, 1 = black; samples above
// 255 take two bytes, high byte first).

#include <algorithm>
#include <new>
#include <vector>

#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

constexpr std::uint32_t PNM_MAXVALUE = 65535;

bool Isspace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void Skipspace(t_scanstream& c) {
  for (int b = c.Peek(); b >= 0; b = c.Peek()) {
    if (Isspace(b)) {
      c.Consume(1);
    } else if (b == '#') {
      while (c.Peek() >= 0 && c.Peek() != '\n' && c.Peek() != '\r') c.Consume(1);
    } else {
      break;
    }
  }
}

// A decimal number after blanks and comments; at most `digits` digits are
// read (P1 packs its samples without blanks). False when none is there.
bool Readnumber(t_scanstream& c, std::uint32_t& value, int digits = 10) {
  Skipspace(c);
  std::uint64_t v = 0;
  int n = 0;
  for (int b = c.Peek(); n < digits && b >= '0' && b <= '9'; b = c.Peek()) {
    c.Consume(1);
    v = v * 10 + static_cast<unsigned>(b - '0');
    if (v > 0xFFFFFFFFu) return false;
    n++;
  }
  value = static_cast<std::uint32_t>(v);
  return n > 0;
}

// Sample value to 0..255, for every value up to maxval; values above it
// count as maxval.
std::vector<std::uint8_t> Scaletable(std::uint32_t maxval) {
  std::vector<std::uint8_t> table(std::size_t{maxval} + 1);
  for (std::uint32_t v = 0; v <= maxval; v++) table[v] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  return table;
}

}  // namespace

t_scanerror Readpnmpage(const t_scansource& file, t_scanpage& page) {
  t_scanstream c(file);
  if (c.Get() != 'P') return t_scanerror::unsupported;
  const int kind = c.Get() - '0';
  if (kind < 1 || kind > 6) return t_scanerror::unsupported;
  const bool bits = kind == 1 || kind == 4;
  const int channels = kind == 3 || kind == 6 ? 3 : 1;
  std::uint32_t width = 0, height = 0, maxval = 1;
  if (!Readnumber(c, width) || !Readnumber(c, height) || (!bits && !Readnumber(c, maxval)))
    return c.Peek() < 0 ? t_scanerror::truncated : t_scanerror::unsupported;
  if (maxval == 0 || maxval > PNM_MAXVALUE || !Acceptscansize(width, height)) return t_scanerror::unsupported;
  const std::size_t w = width;
  try {
    const std::vector<std::uint8_t> table = Scaletable(maxval);
    auto scale = [&](std::uint32_t v) -> unsigned { return table[std::min(v, maxval)]; };
    Beginscanpage(page, static_cast<int>(width), static_cast<int>(height));
    if (kind <= 3) {
      for (std::uint8_t* row = Nextscanrow(page); row != nullptr; row = Nextscanrow(page)) {
        for (std::size_t x = 0; x < w; x++) {
          std::uint32_t s[3];
          for (int k = 0; k < channels; k++)
            if (!Readnumber(c, s[k], bits ? 1 : 10)) return t_scanerror::truncated;
          if (bits)
            row[x] = s[0] != 0 ? 0 : 255;
          else
            row[x] = channels == 1 ? static_cast<std::uint8_t>(scale(s[0])) : Greyofrgb(scale(s[0]), scale(s[1]), scale(s[2]));
        }
      }
    } else {
      // One blank ends the header; the samples follow it.
      if (!Isspace(c.Get())) return t_scanerror::truncated;
      const std::size_t sample = maxval > 255 ? 2 : 1;
      const std::size_t stride = bits ? (w + 7) / 8 : w * static_cast<std::size_t>(channels) * sample;
      // Checked before anything is read: a huge file that holds a picture
      // costs only the picture.
      if (c.Left() / stride < height) return t_scanerror::truncated;
      std::vector<std::uint8_t> samples(stride);
      const std::uint8_t* in = samples.data();
      auto value = [&](std::size_t i) {
        return scale(sample == 2 ? static_cast<std::uint32_t>(in[2 * i] << 8 | in[2 * i + 1]) : in[i]);
      };
      for (std::uint8_t* row = Nextscanrow(page); row != nullptr; row = Nextscanrow(page)) {
        if (!c.Read(samples)) return t_scanerror::truncated;
        for (std::size_t x = 0; x < w; x++) {
          if (bits)
            row[x] = (in[x / 8] >> (7 - x % 8) & 1) != 0 ? 0 : 255;
          else if (channels == 1)
            row[x] = static_cast<std::uint8_t>(value(x));
          else
            row[x] = Greyofrgb(value(3 * x), value(3 * x + 1), value(3 * x + 2));
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return t_scanerror::nomemory;
  }
  return Endscanpage(page) ? t_scanerror::none : t_scanerror::truncated;
}

}  // namespace gs
