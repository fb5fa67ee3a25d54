#pragma once
// A zero-filled byte buffer whose pages cost memory only once written: the
// system's zero-filling allocator hands large blocks over as fresh mappings,
// so a buffer sized from a page label is cheap until real blocks arrive.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace gs {

class Zeroedbuffer {
 public:
  Zeroedbuffer() = default;
  /// `n` zero bytes; throws std::bad_alloc when they cannot be had.
  explicit Zeroedbuffer(std::size_t n) : bytes_(static_cast<std::uint8_t*>(std::calloc(n == 0 ? 1 : n, 1))), size_(n) {
    if (!bytes_) throw std::bad_alloc();
  }

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size_; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace gs
