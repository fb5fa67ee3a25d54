/*
 * Checks how messages and errors reach the status line, the redraw hook and the last status text.
 * Message and Reporterror record a kind and a text for Getlaststatus and, while a status line
 * exists, also fill its text and percent and call the hook. The line, the hooks and the last text
 * are shared by all callers, so the fixture sets them up before each test and resets them
 * afterwards. Reports can also be held back per thread and replayed later.
 */
#include "base/status.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/jobstate.h"
#include "base/shellhooks.h"
#include "encoder/printdata.h"

namespace gs {
namespace {

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Statusline().exists = true;
    Statusline().showpercent = 0;
    Statusline().message[0] = '\0';
    Shellhooks().showstatus = [this](const char*, int) { redraws++; };
  }
  // The hook captures the fixture, so it must be cleared before the fixture is destroyed.
  void TearDown() override {
    Shellhooks().showstatus = nullptr;
    Statusline().exists = false;
    Clearlaststatus();
  }
  int redraws = 0;
};

TEST_F(StatusTest, messageAndError_setTextKindAndPercent) {
  // Percentages are limited to 0 to 100, so 150 shows as 100 and -5 as 0. An error shows -1 in
  // place of a percentage, and a message without text counts as empty.
  struct {
    bool error;
    const char* text;
    int percent;
    int kind;
    int shown;
  } cases[] = {
      {false, "Reading file", 150, STATUS_MESSAGE, 100},
      {false, "Reading file", -5, STATUS_MESSAGE, 0},
      {false, "", 0, STATUS_EMPTY, 0},
      {true, "Input queue full", 0, STATUS_ERROR, -1},
      {false, "Compressing file", 42, STATUS_MESSAGE, 42},
  };
  for (const auto& c : cases) {
    c.error ? Reporterror(c.text) : Message(c.text, c.percent);
    const auto last = Getlaststatus();
    EXPECT_EQ(last.kind, c.kind) << c.text;
    EXPECT_EQ(last.text, c.text);
    EXPECT_STREQ(Statusline().message, c.text);
    EXPECT_EQ(Statusline().showpercent, c.shown) << c.text;
  }
}

TEST_F(StatusTest, repeatedMessageIsNotRedrawnButRepeatedErrorIs) {
  Message("Reading file", 10);
  Message("Reading file", 10);
  EXPECT_EQ(redraws, 1);
  Message("Reading file", 11);
  EXPECT_EQ(redraws, 2);
  // The line holds 100 after this call. Comparing the raw 150 with that would redraw on each
  // repeat, yet only one redraw may be added.
  Message("Reading file", 150);
  Message("Reading file", 150);
  EXPECT_EQ(redraws, 3);
  Message("Reading file", 0);
  EXPECT_EQ(redraws, 4);
  Reporterror("Unable to read file");
  Reporterror("Unable to read file");
  EXPECT_EQ(redraws, 6);
  // A null text is ignored altogether: no redraw, and the last error stays.
  Message(nullptr, 3);
  Reporterror(nullptr);
  EXPECT_EQ(redraws, 6);
  EXPECT_EQ(Getlaststatus().text, "Unable to read file");
}

TEST_F(StatusTest, withoutStatusLine_onlyTheLastTextChanges) {
  Message("before", 0);
  Statusline().exists = false;
  Message("later", 5);
  Reporterror("failed");
  EXPECT_STREQ(Statusline().message, "before");
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
  EXPECT_EQ(Getlaststatus().text, "failed");
}

TEST_F(StatusTest, longTextIsCutAndReadersNeverSeeAHalfWrittenText) {
  const std::string a(400, 'a'), b(400, 'b');
  Message(a.c_str(), 0);
  EXPECT_EQ(Getlaststatus().text, std::string(255, 'a'));
  EXPECT_EQ(std::string(Statusline().message), std::string(255, 'a'));
  // From here on only the last text is exercised, the one thing that the two threads share.
  Shellhooks().showstatus = nullptr;
  Statusline().exists = false;
  std::thread reader([] {
    for (int i = 0; i < 20000; i++) {
      const std::string t = Getlaststatus().text;
      ASSERT_TRUE(t == std::string(255, 'a') || t == std::string(255, 'b'));
    }
  });
  // Odd rounds write a and even rounds write b, so successive texts differ and no call is a mere
  // repeat. The reader starts with the a text already in place.
  for (int i = 0; i < 20000; i++) Message((i % 2 ? a : b).c_str(), 0);
  reader.join();
}

// A thread that holds its reports back shows nothing and leaves the last
// text alone; said later, they come in their order.
TEST_F(StatusTest, heldReportsAreSaidOnlyWhenReplayed) {
  Message("Processing image", 50);
  int buttons = 0;
  Shellhooks().updatebuttons = [&] { buttons++; };
  std::vector<t_statusevent> held;
  std::thread worker([&] {
    // Collects this thread's reports in held for as long as it lives. The main thread reads held
    // only after the join, so the two never touch it at once.
    const t_statushold hold(held);
    Message("Searching for raster...", 0);
    Reporterror("No grid");
    Updatebuttons();
  });
  worker.join();
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(Getlaststatus().text, "Processing image");
  // The button update is held as an event like the message and the error, so it keeps its place in
  // the order.
  ASSERT_EQ(held.size(), 3u);
  std::vector<std::string> shown;
  Shellhooks().showstatus = [&](const char* text, int) { shown.emplace_back(text); };
  Replaystatus(held);
  Shellhooks().updatebuttons = nullptr;
  EXPECT_EQ(shown, (std::vector<std::string>{"Searching for raster...", "No grid"}));
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(Getlaststatus().kind, STATUS_ERROR);
  EXPECT_EQ(Getlaststatus().text, "No grid");
  // The hold is the thread's own: this thread reports as before.
  Message("Reading file", 1);
  EXPECT_EQ(shown.back(), "Reading file");
}

TEST_F(StatusTest, updatebuttons_tellsWhetherTheEncodingJobRuns) {
  std::vector<bool> seen;
  // Asks for the job state inside the hook, so the state must change before the buttons are
  // updated. An update sent too early would record the old value.
  Shellhooks().updatebuttons = [&] { seen.push_back(Jobactive()); };
  Printfile("/nonexistent/input", nullptr);
  Nextdataprintingstep(printdata);  // fails to open: the job ends
  Shellhooks().updatebuttons = nullptr;
  EXPECT_EQ(seen, std::vector<bool>({true, false}));
}

}  // namespace
}  // namespace gs
