#pragma once
// The memory of a grey page image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace gs {

/// Memory for a page image of `bytes` bytes: large ones are mapped on their
/// own and asked for in huge pages, so that a fresh page costs a few dozen
/// page faults instead of thousands, and gives its memory back at once.
void* Allocatepixels(std::size_t bytes);
void Freepixels(void* pixels, std::size_t bytes);

// Pixel memory whose new elements are left as they are: a page image is
// filled right after it is sized, and zeroing tens of megabytes first (on
// one thread, page faults and all) costs as much as reading them.
template <typename T>
struct t_noinitallocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = t_noinitallocator<U>;
  };
  t_noinitallocator() = default;
  template <typename U>
  t_noinitallocator(const t_noinitallocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  T* allocate(std::size_t n) {
    if (n > PTRDIFF_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(Allocatepixels(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { Freepixels(p, n * sizeof(T)); }
};

// A grey page image, one byte a pixel.
using t_greypixels = std::vector<std::uint8_t, t_noinitallocator<std::uint8_t>>;

}  // namespace gs
