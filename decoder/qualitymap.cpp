/*
 * Keeps the page's cell results in one shared map and tells the shell's hooks of changes. A new
 * map replaces the old, cells are filled in singly, and an export copies whatever is there at that
 * moment.
 */
#include "decoder/qualitymap.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/shellhooks.h"

namespace gs {
namespace {

// Guards the map and both dimensions together; an empty vector means no map, and both are then 0.
std::mutex maplock;
std::vector<std::uint8_t> qualitymap;
int mapnx, mapny;

void Notify(int x, int y) {
  auto& hooks = Shellhooks();
  if (hooks.qualitymapchanged) hooks.qualitymapchanged(x, y);
}

}  // namespace

void Initqualitymap(int nx, int ny) {
  {
    std::lock_guard<std::mutex> lock(maplock);
    // Frees the old memory before the new map is allocated; clear() would keep it.
    std::vector<std::uint8_t>().swap(qualitymap);
    mapnx = mapny = 0;
    if (nx > 0 && ny > 0) {
      try {
        qualitymap.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), QUALITY_UNSEEN);
        mapnx = nx;
        mapny = ny;
      } catch (const std::bad_alloc&) {
        std::vector<std::uint8_t>().swap(qualitymap);
      } catch (const std::length_error&) {
        std::vector<std::uint8_t>().swap(qualitymap);
      }
    }
  }
  Notify(-1, -1);
}

void Addblocktomap(int x, int y, int quality) {
  {
    std::lock_guard<std::mutex> lock(maplock);
    if (qualitymap.empty() || x < 0 || y < 0 || x >= mapnx || y >= mapny) return;
    // In a map 10 wide, cell (3, 2) is byte 23. A quality of -1 is stored as 255, which equals
    // QUALITY_UNSEEN.
    qualitymap[static_cast<std::size_t>(y) * static_cast<std::size_t>(mapnx) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(quality);
  }
  // Called after the lock is released, so that a hook may export the map without deadlock.
  Notify(x, y);
}

int Controlexportqualitymap(std::uint8_t* buffer, int capacity, int* nx, int* ny) {
  std::lock_guard<std::mutex> lock(maplock);
  // Written before the early returns, so a call with a null buffer can ask for the size.
  if (nx != nullptr) *nx = mapnx;
  if (ny != nullptr) *ny = mapny;
  if (qualitymap.empty()) return -1;
  if (buffer == nullptr || capacity <= 0) return 0;
  std::size_t n = std::min(static_cast<std::size_t>(capacity), qualitymap.size());
  std::memcpy(buffer, qualitymap.data(), n);
  return static_cast<int>(n);
}

void Displayblockimage(const t_procdata* pd, int x, int y, int result, const t_data* block) {
  auto& hooks = Shellhooks();
  if (hooks.displayblockimage) hooks.displayblockimage(pd, x, y, result, block);
}

}  // namespace gs
