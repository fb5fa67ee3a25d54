/*
 * Checks the conversion between Unix times and counts of 100-nanosecond ticks since 1601, in both
 * directions and at both ends of the range.
 */
#include "base/filetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace gs {
namespace {

TEST(Filetime, convertsBothWaysAcrossTheUnixEpoch) {
  struct t_case {
    long long sec;
    long nsec;
    std::uint64_t filetime;
  };
  const t_case cases[] = {
      {0, 0, 116444736000000000ULL},  // 1970-01-01
      {1705526400, 500, 116444736000000000ULL + 17055264000000005ULL},
      {-1, 0, 116444736000000000ULL - 10000000ULL},                  // one second before 1970
      {-315619200, 0, 116444736000000000ULL - 3156192000000000ULL},  // 1960-01-01
      {-11644473600LL, 0, 0},                                        // 1601-01-01, the first FILETIME
  };
  for (const t_case& c : cases) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(c.sec);
    t.tv_nsec = c.nsec;
    EXPECT_EQ(Unixtofiletime(t), c.filetime) << c.sec;
    const timespec back = Filetimetounix(c.filetime);
    EXPECT_EQ(back.tv_sec, c.sec);
    // A tick is 100 ns, so smaller parts are dropped on the way: 500 ns become 5 ticks and come
    // back as 500, while 599 would also come back as 500.
    EXPECT_EQ(back.tv_nsec, c.nsec / 100 * 100);
  }
}

TEST(Filetime, timesOutsideTheRangeAreClampedNotWrapped) {
  timespec before1601{};
  // One second before the first FILETIME, where an unclamped unsigned count would wrap to a huge
  // value.
  before1601.tv_sec = -11644473601LL;
  EXPECT_EQ(Unixtofiletime(before1601), 0u);
  timespec far{};
  far.tv_sec = std::numeric_limits<time_t>::max();
  EXPECT_EQ(Unixtofiletime(far), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace gs
