#pragma once
// An owned POSIX file descriptor, closed when it goes out of scope.

#include <unistd.h>

#include <utility>

namespace gs {

class Uniquefd {
 public:
  Uniquefd() = default;
  explicit Uniquefd(int fd) : fd_(fd) {}
  Uniquefd(Uniquefd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Uniquefd& operator=(Uniquefd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Uniquefd(const Uniquefd&) = delete;
  Uniquefd& operator=(const Uniquefd&) = delete;
  ~Uniquefd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  /// Closes the descriptor held (if any) and takes `fd`.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  /// Closes now and returns what close() said: a late write error shows here.
  int Close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace gs
