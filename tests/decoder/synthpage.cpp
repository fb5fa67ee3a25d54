/*
 * Builds grey pictures in memory and starts a decoding job on them. The noise and grid builders
 * paint over a uniform picture with a generator seeded by the caller, so equal arguments give
 * equal pixels. Starting a job sets the global quality switch and hands over a copy of the pixels.
 */
#include "synthpage.h"

#include <random>

#include "base/settings.h"
#include "decoder/bitmapinput.h"

namespace gs::test {

t_picture Flatpicture(int sizex, int sizey, std::uint8_t level) {
  t_picture p{sizex, sizey, std::vector<std::uint8_t>(static_cast<std::size_t>(sizex) * sizey, level)};
  return p;
}

t_picture Noisepicture(int sizex, int sizey, unsigned seed) {
  t_picture p = Flatpicture(sizex, sizey, 0);
  std::mt19937 rng(seed);
  for (auto& v : p.grey) v = static_cast<std::uint8_t>(rng() & 0xFF);
  return p;
}

t_picture Gridpicture(int sizex, int sizey, int pitchx, int pitchy, int margin, int slope, unsigned seed) {
  t_picture p = Flatpicture(sizex, sizey, 255);
  std::mt19937 rng(seed);
  const int dot = std::max(2, pitchx / 20);
  for (int y = margin; y < sizey - margin; y++) {
    const int s = y * slope / 1024;
    for (int x = margin; x < sizex - margin; x++) {
      // The remainder keeps its sign, so left of the sheared first line gx is negative and gets
      // neither vertical line nor dot: s = 5 at x = margin gives -5.
      const int gx = (x - margin - s) % pitchx, gy = (y - margin) % pitchy;
      const bool line = (gx >= 0 && gx < 2) || gy < 2;
      const bool dotted = gx >= 4 && gy >= 4 && (gx / dot) % 2 == 0 && (gy / dot) % 2 == 0 && (rng() & 1);
      if (line)
        p.At(x, y) = 20;
      else if (dotted)
        p.At(x, y) = 60;
    }
  }
  return p;
}

void Startpicture(t_procdata& pd, const t_picture& pic, bool bestq) {
  bestquality = bestq ? 1 : 0;
  Startbitmapdecoding(pd, t_greypixels(pic.grey.begin(), pic.grey.end()), pic.sizex, pic.sizey);
}

}  // namespace gs::test
