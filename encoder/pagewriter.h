#pragma once
// Page bitmaps written on a thread of their own while the next page is drawn.
// One write is in flight at a time; the job collects its outcome before it
// starts the next and before it ends.

#include <cstddef>
#include <string>
#include <vector>

#include "encoder/bitmapfile.h"

namespace gs {

/// What a finished write gives back: its file, its outcome and its pixel
/// buffer, for the next page to be drawn into. `name` is empty when no write
/// was in flight.
struct t_pagewritten {
  std::string name;
  t_bitmapwritten result;
  std::vector<std::uint8_t> pixels;
};

/// Starts writing the first `bytes` of `pixels` as the bitmap file `name`
/// with header `bmi` (see Writebitmapfile, `replace` too). A write still in flight is
/// waited for first and its outcome dropped: collect it before.
void Startpagewrite(std::string name, const t_bitmapinfo& bmi, std::vector<std::uint8_t> pixels, std::size_t bytes,
                    bool replace);

/// Waits for the write in flight, if any, and hands back what it gave.
t_pagewritten Finishpagewrite();

}  // namespace gs
