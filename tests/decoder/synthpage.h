#pragma once
// Test support: grey pictures built in code, rows stored bottom row first as
// the decoder keeps them.

#include <cstdint>
#include <vector>

#include "decoder/procdata.h"

namespace gs::test {

struct t_picture {
  int sizex = 0, sizey = 0;
  std::vector<std::uint8_t> grey;  // row 0 = bottom
  std::uint8_t& At(int x, int y) {
    return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(sizex) + static_cast<std::size_t>(x)];
  }
};

/// A uniform picture.
t_picture Flatpicture(int sizex, int sizey, std::uint8_t level);

/// Random grey levels from a fixed seed.
t_picture Noisepicture(int sizex, int sizey, unsigned seed);

/// A page-like grid: white paper, dark lines two pixels wide every `pitchx`
/// (vertical) and `pitchy` (horizontal) pixels from `margin` on, random dots
/// between them. The vertical lines are sheared by `slope` / 1024 pixels of x
/// per pixel of y, with the search's own integer truncation.
t_picture Gridpicture(int sizex, int sizey, int pitchx, int pitchy, int margin, int slope, unsigned seed);

/// Hands the picture to the decoding job in `pd` (step 1).
void Startpicture(t_procdata& pd, const t_picture& pic, bool bestq);

}  // namespace gs::test
