#include "decoder/greypixels.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace gs {

namespace {

constexpr std::size_t HUGEPAGE = std::size_t(2) << 20;
// Below this an image goes to the heap as any other buffer.
constexpr std::size_t MAPPED_BYTES = 4 * HUGEPAGE;

std::size_t Mappedsize(std::size_t bytes) { return (bytes + HUGEPAGE - 1) / HUGEPAGE * HUGEPAGE; }

}  // namespace

void* Allocatepixels(std::size_t bytes) {
  if (bytes < MAPPED_BYTES) {
    void* p = std::malloc(bytes != 0 ? bytes : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  // One huge page more than asked, so that the image can start on a huge
  // page boundary; the rest is given back.
  const std::size_t size = Mappedsize(bytes);
  void* mapped = ::mmap(nullptr, size + HUGEPAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(mapped);
  const std::size_t skip = (HUGEPAGE - reinterpret_cast<std::uintptr_t>(base) % HUGEPAGE) % HUGEPAGE;
  if (skip != 0) ::munmap(base, skip);
  ::munmap(base + skip + size, HUGEPAGE - skip);
  // Only a hint: without huge pages the image works the same.
  ::madvise(base + skip, size, MADV_HUGEPAGE);
  return base + skip;
}

void Freepixels(void* pixels, std::size_t bytes) {
  if (pixels == nullptr) return;
  if (bytes < MAPPED_BYTES) {
    std::free(pixels);
    return;
  }
  ::munmap(pixels, Mappedsize(bytes));
}

}  // namespace gs
