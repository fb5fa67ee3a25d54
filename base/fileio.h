#pragma once
// Whole reads and writes on a file descriptor: the kernel may move fewer bytes
// than asked, or be interrupted by a signal, and callers want all or nothing.

#include <cstddef>
#include <cstdint>
#include <span>

namespace gs {

/// Reads until `to` is full, the file ends or an error occurs (EINTR is
/// retried). Returns the number of bytes read.
std::size_t Readfull(int fd, std::span<std::uint8_t> to);

/// Reads from `offset` on, as Readfull, without moving the file position:
/// several threads may read one file at once.
std::size_t Preadfull(int fd, std::uint64_t offset, std::span<std::uint8_t> to);

/// Writes all of `from` (EINTR is retried). False on an error or when the
/// file takes no more bytes.
bool Writefull(int fd, std::span<const std::uint8_t> from);

}  // namespace gs
