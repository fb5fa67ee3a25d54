// The file time as text: short date, a blank, time without seconds, in the
// user's locale; UTC fields, never converted to local time.
#include "base/filetimetext.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "base/filetime.h"
#include "common/tempdir.h"

namespace gs {
namespace {

std::uint64_t At(long long unixseconds) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(unixseconds);
  return Unixtofiletime(t);
}

constexpr long long JUNE_1_2007_134510 = 1180705510;

TEST(Filetimetotext, germanLocaleGivesShortDateAndTimeWithoutSeconds) {
  test::Tempdir dir;
  const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir.File("de_DE.UTF-8") + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8";
  ::setenv("LOCPATH", dir.Path().c_str(), 1);
  ::setenv("TZ", "America/New_York", 1);  // must not matter
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  char text[64];
  const int n = Filetimetotext(At(JUNE_1_2007_134510), text, sizeof text);
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  ::unsetenv("TZ");
  EXPECT_STREQ(text, "01.06.2007 13:45");
  EXPECT_EQ(n, static_cast<int>(std::string(text).size()) + 1);
}

TEST(Filetimetotext, cLocaleAndEdges) {
  std::setlocale(LC_ALL, "C");
  char text[64];
  Filetimetotext(At(JUNE_1_2007_134510), text, sizeof text);
  EXPECT_STREQ(text, "06/01/07 13:45");
  Filetimetotext(At(-315619200), text, sizeof text);  // 1960, before the Unix epoch
  EXPECT_STREQ(text, "01/01/60 00:00");
  // A buffer too small for the date leaves it empty and writes nothing before it.
  char small[6] = "xxxxx";
  EXPECT_EQ(Filetimetotext(At(JUNE_1_2007_134510), small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(Filetimetotext(0, nullptr, 10), 0);
}

}  // namespace
}  // namespace gs
