// The input queue: order of arrival, its 128-entry limit and clearing.

#include "app/inputqueue.h"

#include <gtest/gtest.h>

#include <string>

#include "base/settings.h"
#include "base/status.h"

namespace gs {
namespace {

// The queue outlives a single test, so it is emptied on both sides of each one. A test can then
// count on QUEUE_ENTRIES free places at its start.
class Inputqueuetest : public ::testing::Test {
 protected:
  void SetUp() override { Clearqueue(); }
  void TearDown() override { Clearqueue(); }
};

TEST_F(Inputqueuetest, entriesLeaveInOrderOfArrivalWithTheirKind) {
  EXPECT_EQ(Getqueuefreecount(), QUEUE_ENTRIES);
  ASSERT_EQ(Addfiletoqueue("/scans/PAGE1.BMP", QUEUE_DECODE), 0);
  ASSERT_EQ(Addfiletoqueue("/docs/data.bmp.zip", QUEUE_ENCODE), 0);
  ASSERT_EQ(Addfiletoqueue("/scans/page2.bmp", QUEUE_DECODE), 0);
  EXPECT_EQ(Getqueuefreecount(), QUEUE_ENTRIES - 3);
  char path[PATH_BYTES];
  EXPECT_EQ(Getfilefromqueue(path), QUEUE_DECODE);
  EXPECT_STREQ(path, "/scans/PAGE1.BMP");
  EXPECT_EQ(Getfilefromqueue(path), QUEUE_ENCODE);
  EXPECT_STREQ(path, "/docs/data.bmp.zip");
  EXPECT_EQ(Getfilefromqueue(path), QUEUE_DECODE);
  EXPECT_STREQ(path, "/scans/page2.bmp");
  // An empty queue answers -1, which must differ from both kinds.
  EXPECT_EQ(Getfilefromqueue(path), -1);
}

TEST_F(Inputqueuetest, hundredThirtyFilesQueue128AndReportTwice) {
  int refused = 0;
  for (int i = 0; i < 130; i++) {
    // Cleared before each add, so the status read after a refusal must come from that very add and
    // not from the one before.
    Clearlaststatus();
    if (Addfiletoqueue(("/f" + std::to_string(i)).c_str(), QUEUE_ENCODE) != 0) {
      refused++;
      const t_laststatus last = Getlaststatus();
      EXPECT_EQ(last.kind, STATUS_ERROR);
      EXPECT_EQ(last.text, "Input queue full");
    }
  }
  // Entries 0 to 127 fill the queue; i = 128 and i = 129 are turned away.
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(Getqueuefreecount(), 0);
  char path[PATH_BYTES];
  EXPECT_EQ(Getfilefromqueue(path), QUEUE_ENCODE);
  EXPECT_STREQ(path, "/f0");
  // One place is free again, and the last one queued is still the newest.
  ASSERT_EQ(Addfiletoqueue("/late", QUEUE_DECODE), 0);
  // "/f0" is already out, so these 127 reads take "/f1" to "/f127". Each read overwrites path,
  // which leaves the last name for the check below.
  for (int i = 1; i < 128; i++) ASSERT_EQ(Getfilefromqueue(path), QUEUE_ENCODE);
  EXPECT_STREQ(path, "/f127");
  EXPECT_EQ(Getfilefromqueue(path), QUEUE_DECODE);
  EXPECT_STREQ(path, "/late");
}

TEST_F(Inputqueuetest, overlongPathsAreRefusedNotCut) {
  // Cut to 259 characters, "/tmp/x/...long.bmp" would name some other file.
  char path[PATH_BYTES];
  // The longest path that fits: PATH_BYTES - 1 characters and the terminating null.
  const std::string fits(PATH_BYTES - 1, 'p');
  ASSERT_EQ(Addfiletoqueue(fits.c_str(), QUEUE_ENCODE), 0);
  EXPECT_EQ(Getfilefromqueue(path), QUEUE_ENCODE);
  EXPECT_EQ(std::string(path), fits);
  // PATH_BYTES itself is the shortest refused length, because the null no longer has room.
  for (const std::size_t length : {PATH_BYTES, std::size_t{400}}) {
    Clearlaststatus();
    EXPECT_EQ(Addfiletoqueue(std::string(length, 'p').c_str(), QUEUE_ENCODE), -1);
    EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
    EXPECT_EQ(Getlaststatus().text, "File name too long");
  }
  // A refused path must leave no entry behind, not even an empty one.
  EXPECT_EQ(Getfilefromqueue(path), -1);
}

TEST_F(Inputqueuetest, clearDropsEverything) {
  char path[PATH_BYTES];
  Addfiletoqueue("/a", QUEUE_ENCODE);
  Addfiletoqueue("/b", QUEUE_DECODE);
  Clearqueue();
  EXPECT_EQ(Getfilefromqueue(path), -1);
  EXPECT_EQ(Getqueuefreecount(), QUEUE_ENTRIES);
}

}  // namespace
}  // namespace gs
