/*
 * Serves a scan's bytes by position, from a duplicated file descriptor or from memory, and on top
 * of that front to back through a stream. The stream's calls all go through Fill, which moves a
 * window over the source: memory is viewed whole without copying, a file in refilled pieces. A
 * source keeps no read position, while a stream does, so each thread needs its own stream.
 */
#include "decoder/scanfiles/scansource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gs {

namespace {
constexpr std::size_t STREAM_BUFFER = 256 << 10;
}

std::shared_ptr<const t_scansource> t_scansource::Fromfile(int fd, std::uint64_t size) {
  std::shared_ptr<t_scansource> s(new t_scansource);
  s->fd_.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  // If the descriptor cannot be duplicated, the size becomes 0 and every read returns nothing.
  s->size_ = s->fd_.Valid() ? size : 0;
  return s;
}

std::shared_ptr<const t_scansource> t_scansource::Frommemory(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<t_scansource> s(new t_scansource);
  s->memory_ = bytes;
  s->size_ = bytes.size();
  return s;
}

std::shared_ptr<const t_scansource> t_scansource::Frombuffer(std::vector<std::uint8_t> bytes) {
  std::shared_ptr<t_scansource> s(new t_scansource);
  s->own_ = std::move(bytes);
  // Taken after the move, so that the view points into the source's own storage.
  s->memory_ = s->own_;
  s->size_ = s->own_.size();
  return s;
}

std::size_t t_scansource::Read(std::uint64_t at, std::span<std::uint8_t> out) const {
  if (at >= size_) return 0;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - at));
  if (!fd_.Valid()) {
    std::memcpy(out.data(), memory_.data() + at, n);
    return n;
  }
  // Here rather than base's whole reads: the format readers' module has
  // this file but not the layers below.
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's shared offset alone, so threads can read side by side.
    const ssize_t got = ::pread(fd_.Get(), out.data() + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    // 0 means the file has shrunk since its size was given.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

t_scanstream::t_scanstream(const t_scansource& source, std::uint64_t at)
    : source_(source), at_(std::min(at, source.Size())) {
  if (source.Fd() < 0) view_ = source.Memory().subspan(static_cast<std::size_t>(at_));
}

bool t_scanstream::Fill() {
  if (next_ < view_.size()) return true;
  if (source_.Fd() < 0) return false;  // in memory: the view is all there is
  // Adding next_ before clearing it keeps Position() unchanged across a refill.
  at_ += next_;
  next_ = 0;
  if (buffer_.empty()) buffer_.resize(STREAM_BUFFER);
  // A 600 KiB file gives views of 256, 256 and 88 KiB, then an empty one.
  view_ = std::span<const std::uint8_t>(buffer_.data(), source_.Read(at_, buffer_));
  return !view_.empty();
}

std::span<const std::uint8_t> t_scanstream::Buffered() {
  if (!Fill()) return {};
  return view_.subspan(next_);
}

int t_scanstream::Peek() { return Fill() ? view_[next_] : -1; }

int t_scanstream::Get() { return Fill() ? view_[next_++] : -1; }

bool t_scanstream::Read(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::span<const std::uint8_t> b = Buffered();
    if (b.empty()) return false;
    const std::size_t n = std::min(b.size(), out.size() - done);
    std::memcpy(out.data() + done, b.data(), n);
    Consume(n);
    done += n;
  }
  return true;
}

}  // namespace gs
