#pragma once
// Test support: decode one page picture through the decoding job and collect
// what every cell gave.

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/procdata.h"

namespace gs::test {

struct t_pageresult {
  int nx = 0, ny = 0;             // cells of the decoder's grid
  std::vector<int> quality;       // per cell, row 0 at the top: 0..16 good, 17 bad, -1 no frame
  std::string error;              // last error text, empty when the page was read
  float xstep = 0, ystep = 0, xangle = 0, yangle = 0;
  int Count(int lo, int hi) const;  // cells with lo <= quality <= hi
  int Good() const { return Count(0, 16); }
  int Bad() const { return Count(17, 17); }
};

/// Decodes the grey image in `pd` (already started) step by step until the
/// job is idle.
t_pageresult Runpage(t_procdata& pd);

/// Reads the bitmap file `path` and decodes it, in best-quality mode when
/// `bestq` is set.
t_pageresult Decodepagefile(const std::string& path, bool bestq);

/// Path of a reference page.
std::string Referencepage(const std::string& name);

}  // namespace gs::test
