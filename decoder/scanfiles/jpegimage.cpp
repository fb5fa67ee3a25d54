// JPEG pages: in bands side by side on the cores this page may take, or
// with one decompressor when it has none to spare.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "decoder/scanfiles/jpegbands.h"
#include "decoder/scanfiles/scanreaders.h"

namespace gs {
namespace {

// Below this a page is read faster than its bands are planned.
constexpr std::int64_t BANDS_MINPIXELS = std::int64_t{4} << 20;
constexpr int MAX_BANDS = 8;

std::atomic<int> claimed{0};  // cores taken by the bands of the JPEG pages being read

// Cores this process may run on, as many as the worker threads when their
// number is set.
int Cores() {
  cpu_set_t set;
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  if (const char* env = std::getenv("GLYPHSAFE_THREADS"); env != nullptr && env[0] != '\0')
    cores = std::min(cores, std::max(1, std::atoi(env)));
  return cores;
}

// What the bands depend on, from the header.
struct t_jpeghead {
  std::int64_t pixels = 0;
  bool restarts = false;  // restart markers cut the data
};

// The picture's size and restart interval from its header, among the first
// bytes of the file.
t_jpeghead Readhead(const t_scansource& file) {
  t_jpeghead h;
  std::uint8_t head[4096] = {};
  const std::size_t n = file.Read(0, head);
  for (std::size_t at = 2; at + 9 <= n;) {
    if (head[at] != 0xFF) break;
    const std::uint8_t m = head[at + 1];
    if (m == 0xFF) {
      at++;
      continue;
    }
    if (m == 0xDA) break;  // the scan: its data follows
    if (m == 0xDD) h.restarts = (head[at + 4] << 8 | head[at + 5]) != 0;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
      h.pixels = std::int64_t{head[at + 5] << 8 | head[at + 6]} * (head[at + 7] << 8 | head[at + 8]);
    at += 2 + (std::size_t{head[at + 2]} << 8 | head[at + 3]);
  }
  return h;
}

// Bands for a page when `free` cores are not taken by the bands of other
// pages being read. A band costs nothing more where restart markers cut the
// data; without them the data is walked once more before the bands (most of
// a decode again, in pictures of dense dots), which pays only with four
// cores or more a page.
int Bands(const t_jpeghead& head, int free) {
  if (head.pixels < BANDS_MINPIXELS) return 1;
  const int share = std::min(free, MAX_BANDS);
  return share >= (head.restarts ? 2 : 4) ? share : 1;
}

// Takes the cores of a page's bands: those no other page's bands hold.
// Shared by the number of pages being read, the first pages of a batch took
// more bands than there were cores, and every page of the batch was slower.
int Claimbands(const t_jpeghead& head) {
  static const int cores = Cores();
  int taken = claimed.load();
  for (;;) {
    const int bands = Bands(head, cores - taken);
    if (claimed.compare_exchange_weak(taken, taken + bands)) return bands;
  }
}

}  // namespace

t_scanerror Readjpegpage(const t_scansource& file, t_scanpage& page) {
  std::uint8_t head[3] = {};
  if (file.Read(0, head) < 3 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) return t_scanerror::unsupported;
  struct t_claim {
    const int bands;
    ~t_claim() { claimed -= bands; }
  } claim{Claimbands(Readhead(file))};
  return Readjpegbands(file, page, claim.bands);
}

}  // namespace gs
