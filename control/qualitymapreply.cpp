/*
 * Writes a decoded quality map into the reply being built on the calling thread. A first pass over
 * the cells counts the four classes, and the count of unreadable cells completes an upper bound on
 * the text's length. The reply's limit is raised by that bound before the first byte is appended;
 * further passes then write the rows, the unreadable coordinates and the counts.
 */
#include "control/qualitymapreply.h"

#include <charconv>
#include <string_view>

#include "control/responsewriter.h"

namespace gs {
namespace {

constexpr std::uint8_t LAST_CORRECTED = 16;  // 1..16 bytes corrected
constexpr std::uint8_t NOT_EVALUATED = 255;

// Longest texts: a cell "null," or "254,"; a row's brackets and comma; an
// unreadable entry "[col,row]," with up to ten digits each; the frame and the
// four counts.
constexpr std::size_t CELL_BYTES = 5;
constexpr std::size_t ROW_BYTES = 3;
constexpr std::size_t UNREADABLE_BYTES = 24;
constexpr std::size_t FRAME_BYTES = 256;

// The largest 64-bit value has 20 digits, so the buffer holds whatever to_chars produces and its
// error code needs no test.
void Rnumber(std::size_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  rstr(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace

void append_quality_map_cells(std::span<const std::uint8_t> cells, int nx, int ny) {
  if (nx <= 0 || ny <= 0) {
    rstr("\"quality_map\":null");
    return;
  }
  const auto width = static_cast<std::size_t>(nx);
  const auto height = static_cast<std::size_t>(ny);
  const auto cell = [&](std::size_t x, std::size_t y) {
    // The index is computed in size_t, so large dimensions do not overflow an int. With nx 3, ny 2
    // and five cells, column 2 of row 1 has index 5 and reads as not evaluated.
    const std::size_t i = y * width + x;
    return i < cells.size() ? cells[i] : NOT_EVALUATED;
  };
  long long good = 0, corrected = 0, unreadable = 0, noframe = 0;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t q = cell(x, y);
      if (q == 0) ++good;
      else if (q <= LAST_CORRECTED) ++corrected;
      else if (q == NOT_EVALUATED) ++noframe;
      else ++unreadable;
    }
  }
  // For 3 x 2 cells with two unreadable this adds 256 + 30 + 6 + 48 = 340 bytes. It has to precede
  // the appends, since one piece over the limit spoils the whole reply.
  resp_grow_limit(FRAME_BYTES + width * height * CELL_BYTES + height * ROW_BYTES +
                  static_cast<std::size_t>(unreadable) * UNREADABLE_BYTES);

  rf("\"quality_map\":{\"nposx\":%d,\"nposy\":%d,\"rows\":[", nx, ny);
  for (std::size_t y = 0; y < height; ++y) {
    rstr(y > 0 ? ",[" : "[");
    for (std::size_t x = 0; x < width; ++x) {
      if (x > 0) rstr(",");
      const std::uint8_t q = cell(x, y);
      if (q == NOT_EVALUATED) rstr("null");
      else Rnumber(q);
    }
    rstr("]");
  }
  rstr("],\"unreadable\":[");
  bool first = true;
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t q = cell(x, y);
      // Must select the same cells as the counting pass, because the limit was raised for exactly
      // that many entries.
      if (q <= LAST_CORRECTED || q == NOT_EVALUATED) continue;
      rstr(first ? "[" : ",[");
      first = false;
      Rnumber(x);
      rstr(",");
      Rnumber(y);
      rstr("]");
    }
  }
  rf("],\"counts\":{\"good\":%lld,\"corrected\":%lld,\"unreadable\":%lld,\"no_frame\":%lld}}", good, corrected,
     unreadable, noframe);
}

}  // namespace gs
