#include "decoder/scanfiles/scanimage.h"

#include <algorithm>

#include "decoder/scanfiles/dibimage.h"

namespace gs {

std::uint64_t maxscanbytes = SCAN_MAXPIXELS;

bool Acceptscansize(std::int64_t width, std::int64_t height) {
  if (width < BMP_MINSIZE || width > BMP_MAXSIZE || height < BMP_MINSIZE || height > BMP_MAXSIZE) return false;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= maxscanbytes;
}

void Beginscanpage(t_scanpage& page, int width, int height) {
  page.grey.clear();
  page.width = width;
  page.height = height;
  page.rows = 0;
}

std::uint8_t* Nextscanrow(t_scanpage& page) {
  if (page.rows >= page.height) return nullptr;
  const std::size_t w = static_cast<std::size_t>(page.width);
  const std::size_t need = w * static_cast<std::size_t>(page.rows + 1);
  // Doubling, but never beyond the whole picture: the store ends exactly full.
  if (need > page.grey.capacity())
    page.grey.reserve(std::min(w * static_cast<std::size_t>(page.height), std::max(need, 2 * page.grey.capacity())));
  page.grey.resize(need);
  return page.grey.data() + w * static_cast<std::size_t>(page.rows++);
}

bool Endscanpage(t_scanpage& page) {
  if (page.rows != page.height) return false;
  const std::size_t w = static_cast<std::size_t>(page.width);
  for (std::size_t top = 0, bottom = static_cast<std::size_t>(page.height) - 1; top < bottom; top++, bottom--)
    std::swap_ranges(page.grey.begin() + static_cast<std::ptrdiff_t>(top * w),
                     page.grey.begin() + static_cast<std::ptrdiff_t>((top + 1) * w),
                     page.grey.begin() + static_cast<std::ptrdiff_t>(bottom * w));
  return true;
}

}  // namespace gs
