#pragma once
// Where a scan file's bytes come from: an open file, read piece by piece
// where the reader asks (so a file is never held whole, and a huge file
// costs only what its pictures need), or bytes already in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/uniquefd.h"

namespace gs {

class t_scansource {
 public:
  /// Reads the regular file open as `fd` (a copy of the descriptor is kept,
  /// so the caller may close its own) of `size` bytes. A file that shrinks
  /// meanwhile reads short, never past its end.
  static std::shared_ptr<const t_scansource> Fromfile(int fd, std::uint64_t size);
  /// Reads `bytes`, which must outlive the source.
  static std::shared_ptr<const t_scansource> Frommemory(std::span<const std::uint8_t> bytes);
  /// Reads its own copy of `bytes` (a scan from a pipe, say).
  static std::shared_ptr<const t_scansource> Frombuffer(std::vector<std::uint8_t> bytes);

  std::uint64_t Size() const { return size_; }
  /// Copies up to out.size() bytes from `at` on; returns the bytes copied,
  /// fewer at the end of the source or after a read error. Any thread.
  std::size_t Read(std::uint64_t at, std::span<std::uint8_t> out) const;
  /// The bytes when they are in memory, else empty.
  std::span<const std::uint8_t> Memory() const { return memory_; }
  /// The file's descriptor, -1 for bytes in memory.
  int Fd() const { return fd_.Get(); }

 private:
  t_scansource() = default;
  Uniquefd fd_;
  std::vector<std::uint8_t> own_;
  std::span<const std::uint8_t> memory_;
  std::uint64_t size_ = 0;
};

/// Reads a source front to back through a buffer, for the readers that take
/// their input as a stream.
class t_scanstream {
 public:
  explicit t_scanstream(const t_scansource& source, std::uint64_t at = 0);
  /// Copies `out.size()` bytes; false, copying what there was, when the
  /// source ends first.
  bool Read(std::span<std::uint8_t> out);
  /// The next byte without taking it, or -1 at the end.
  int Peek();
  /// The next byte, or -1 at the end.
  int Get();
  /// Position of the next byte in the source.
  std::uint64_t Position() const { return at_ + next_; }
  /// Bytes left from the position on.
  std::uint64_t Left() const { return source_.Size() - Position(); }
  /// A view of the bytes buffered from the position on, refilled first when
  /// none is; empty at the end. Consume() takes bytes from its front.
  std::span<const std::uint8_t> Buffered();
  void Consume(std::size_t n) { next_ += n; }

 private:
  bool Fill();
  const t_scansource& source_;
  std::vector<std::uint8_t> buffer_;
  std::span<const std::uint8_t> view_;
  std::uint64_t at_;  // source position of view_[0]
  std::size_t next_ = 0;
};

}  // namespace gs
