#pragma once
// The memory of a grey page image.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace gs {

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
};

// A grey page image, one byte a pixel.
using t_greypixels = std::vector<std::uint8_t, t_noinitallocator<std::uint8_t>>;

}  // namespace gs
