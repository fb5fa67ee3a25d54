// Numbers on the control interface keep their decimal point under a locale
// that writes a decimal comma. de_DE.UTF-8 is made in a private folder when
// the system has none (the "locales" package's localedef).

#include <locale.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "common/tempdir.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"

namespace gs {
namespace {

class GermanLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::system("command -v localedef >/dev/null 2>&1") == 0) {
      // localedef exits 1 after mere warnings: whether the locale loads is the test.
      const std::string make = "localedef -i de_DE -f UTF-8 '" + dir.File("de_DE.UTF-8") + "' >/dev/null 2>&1";
      [[maybe_unused]] const int status = std::system(make.c_str());
      ::setenv("LOCPATH", dir.Path().c_str(), 1);
      ::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", 1.5);
    if (std::string(text) != "1,500") GTEST_SKIP() << "no de_DE.UTF-8 locale with a decimal comma";
  }
  void TearDown() override {
    ::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  test::Tempdir dir;
};

TEST_F(GermanLocale, repliesWriteADecimalPoint) {
  resp_start();
  rf("%.3f %g ", 1.5, 0.25);
  rdouble(-2.125, 2);
  EXPECT_EQ(resp_finish(), "1.500 0.25 -2.12\n");
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  EXPECT_STREQ(text, "0,5");  // the thread's own locale is back
}

TEST_F(GermanLocale, requestsReadADecimalPoint) {
  const char* text = R"({"a":2.5,"b":[1.25e1,-0.5]})";
  const auto tree = jparse_value(text);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(jget(&*tree, "a")->num, 2.5);
  EXPECT_EQ(jget(&*tree, "b")->items[0].num, 12.5);
  EXPECT_EQ(jget(&*tree, "b")->items[1].num, -0.5);
  const char* comma = "2,5";
  const auto number = jparse_value(comma);
  ASSERT_TRUE(number.has_value());
  EXPECT_EQ(number->num, 2.0);
  EXPECT_STREQ(comma, ",5");
}

TEST_F(GermanLocale, aThreadWithItsOwnLocaleGetsItBack) {
  std::thread([] {
    const locale_t german = ::duplocale(LC_GLOBAL_LOCALE);  // the German one SetUp chose
    ASSERT_NE(german, static_cast<locale_t>(0));
    ::uselocale(german);
    resp_start();
    rf("%.2f", 0.75);
    EXPECT_EQ(resp_finish(), "0.75\n");
    EXPECT_EQ(::uselocale(static_cast<locale_t>(0)), german);
    ::uselocale(LC_GLOBAL_LOCALE);
    ::freelocale(german);
  }).join();
}

}  // namespace
}  // namespace gs
