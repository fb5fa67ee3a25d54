// A megabyte through paper and back: many pages, given shuffled.

#include <gtest/gtest.h>

#include "roundtrip.h"

namespace gs::test {
namespace {

TEST(Roundtriplarge, megabyteOfRandomData) {
  Roundtrip({"1 MiB random", 1 << 20, "", false, Order::shuffled, "--fast"});
}

}  // namespace
}  // namespace gs::test
