#include "base/filetime.h"

#include <limits>

namespace gs {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr long long FILETIME_UNIX_EPOCH = 116444736000000000LL;
constexpr long long FILETIME_PER_SECOND = 10000000LL;

}  // namespace

std::uint64_t Unixtofiletime(const timespec& t) {
  // Seconds since 1601, signed; the ticks then fit 64 bits unsigned or clamp.
  const long long epochseconds = FILETIME_UNIX_EPOCH / FILETIME_PER_SECOND;
  long long sec = 0;
  if (__builtin_add_overflow(static_cast<long long>(t.tv_sec), epochseconds, &sec)) {
    return t.tv_sec < 0 ? 0 : std::numeric_limits<std::uint64_t>::max();
  }
  if (sec < 0) return 0;
  std::uint64_t ticks = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(sec), static_cast<std::uint64_t>(FILETIME_PER_SECOND),
                             &ticks) ||
      __builtin_add_overflow(ticks, static_cast<std::uint64_t>(t.tv_nsec / 100), &ticks)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return ticks;
}

timespec Filetimetounix(std::uint64_t filetime) {
  // Subtract without sign so that no value overflows, then read as signed.
  const auto t = static_cast<long long>(filetime - static_cast<std::uint64_t>(FILETIME_UNIX_EPOCH));
  long long sec = t / FILETIME_PER_SECOND;
  long long rest = t % FILETIME_PER_SECOND;
  if (rest < 0) {
    rest += FILETIME_PER_SECOND;
    sec -= 1;
  }
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

}  // namespace gs
