/*
 * Manages the grey page that the scan readers fill, and runs their parallel tasks. A reader checks
 * the size with Acceptscansize, calls Beginscanpage, takes rows from Nextscanrow until it gives
 * null, and ends with Endscanpage. The page's row counter links these calls.
 */
#include "decoder/scanfiles/scanimage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "decoder/scanfiles/dibimage.h"

namespace gs {

std::uint64_t maxscanbytes = SCAN_MAXPIXELS;

namespace {
std::atomic<void (*)(int, const t_scantask&)> scanworkers{nullptr};
}

void Setscanworkers(void (*run)(int n, const t_scantask& task)) { scanworkers = run; }

void Runscantasks(int n, const t_scantask& task) {
  // Loaded once, so the pointer tested is the one called even if Setscanworkers changes it
  // meanwhile.
  if (auto* run = scanworkers.load(); run != nullptr) return run(n, task);
  for (int i = 0; i < n; i++) task(i, 0);
}

std::span<std::uint8_t> Askhugepages(std::span<std::uint8_t> image) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(image.data());
  // Rounded inwards to whole pages: with 4096-byte pages, 10000 bytes at address 5000 give 8192 to
  // 12288.
  const std::uintptr_t from = (start + page - 1) & ~(page - 1), to = (start + image.size()) & ~(page - 1);
  if (to <= from) return {};
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  return {reinterpret_cast<std::uint8_t*>(from), to - from};
}

bool Acceptscansize(std::int64_t width, std::int64_t height) {
  if (width < BMP_MINSIZE || width > BMP_MAXSIZE || height < BMP_MINSIZE || height > BMP_MAXSIZE) return false;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= maxscanbytes;
}

void Beginscanpage(t_scanpage& page, int width, int height) {
  page.grey.clear();
  page.width = width;
  page.height = height;
  page.rows = 0;
  // Sized whole but not written: the system gives a page of memory only
  // when a row is stored in it.
  page.grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  Askhugepages(page.grey);
}

std::uint8_t* Scanrow(t_scanpage& page, int fromtop) {
  const std::size_t w = static_cast<std::size_t>(page.width);
  // Rows lie bottom up: of three, the top one starts at 2 * w and the last at 0.
  return page.grey.data() + w * static_cast<std::size_t>(page.height - 1 - fromtop);
}

std::uint8_t* Nextscanrow(t_scanpage& page) {
  if (page.rows >= page.height) return nullptr;
  // Counted when handed out, before it is filled, so a reader that fails midway must report that
  // itself.
  return Scanrow(page, page.rows++);
}

bool Endscanpage(t_scanpage& page) { return page.rows == page.height; }

}  // namespace gs
