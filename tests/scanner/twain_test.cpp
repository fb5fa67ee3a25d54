// The scanner state model over SANE's own `test` and `pnm` backends: sources,
// selection, headless acquisitions with their token report, the conversion of
// real frames, the raw dump, time-outs, waiting pictures and the state after
// every step; and without libsane, quiet failure everywhere.

#include "scanner/twain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "common/tempdir.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "saneconfig.h"
#include "scanner/saneapi.h"
#include "scanner/scannerhooks.h"

namespace gs {
namespace {

using test::Readfile;
using test::Tempdir;

// Reads four bytes, low byte first, as BMP headers store them: 84 03 00 00 gives 0x84 + 0x300 =
// 900. The top byte is widened before its shift because as a promoted int a value of 0x80 or more
// would reach the sign bit. There is no bounds check, so callers assert the size first.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Sets up a scan without the settings dialog. A dpi of 0 or a pixel type of -1 means "do not ask",
// and that entry is then absent from the capability report. Pass either no frame or all four
// edges: left, top, right, bottom in inches.
void Pin(int dpi, int pixeltype, std::initializer_list<float> frame = {}) {
  gs_scan_showui = 0;
  gs_scan_dpi = dpi;
  gs_scan_pixeltype = pixeltype;
  gs_scan_has_frame = frame.size() == 4 ? 1 : 0;
  int i = 0;
  for (float v : frame) gs_scan_frame[i++] = v;
}

// Each test starts with the library loaded and the model in state 2. The scanner model is
// process-wide globals, so whatever a test changes there has to be put back here or in the test
// itself.
class Scanner : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Usesaneconfig(conf);
    sanelibraryname = "libsane.so.1";
    Defaultsettings();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a library
    // that did not load.
    ASSERT_EQ(LoadTWAINlibrary(), 1);
    ASSERT_EQ(twainstate, 2);
    gs_scan_source[0] = gs_scan_source_name[0] = '\0';
    gs_scan_rawfile[0] = '\0';
    gs_scan_raw_bytes = 0;
    Pin(0, -1);
    Clearlaststatus();
  }
  // Closes in the reverse order of opening, the manager before the library it calls into. The
  // hooks are cleared because tests install lambdas that capture their own locals by reference,
  // and those are gone by now.
  void TearDown() override {
    CloseTWAINmanager();
    CloseTWAINlibrary();
    twainstate = 1;
    Scannerhooks() = {};
    Scanlimits() = {};
    // The decoder has to be idle before waiting pictures can be handed over. The loop below then
    // delivers and frees them one at a time until none is left to leak into the next test.
    Stopbitmapdecoding(procdata);
    Freeprocdata(procdata);
    while (Deliverscannedpictures() > 0) Freeprocdata(procdata);
    Freeprocdata(procdata);
  }

  // Drives the transfer to its end as the main loop does; the state after it.
  int Finish() {
    // The deadline turns a transfer that never ends into a failed expectation: the state returned
    // is then still 5, not the 3 that callers expect.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (twainstate == 5 && std::chrono::steady_clock::now() < until) {
      GetpicturefromTWAIN();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return twainstate;
  }

  // A headless acquisition from `source`; the state it leaves.
  int Scan(const char* source) {
    // Gives -1 when the acquisition does not even start, which no state value equals, so a refused
    // start and a bad end look different to the caller.
    Copytext(gs_scan_source_name, sizeof gs_scan_source_name, source);
    if (AcquireTWAINheadless() != 0) return -1;
    EXPECT_EQ(twainstate, 5);
    return Finish();
  }

  Tempdir conf;
  Tempdir dir;
};

TEST_F(Scanner, withoutLibsaneEveryOperationFailsQuietly) {
  CloseTWAINlibrary();
  twainstate = 1;
  // A library that is missing, and one that lacks the entry points.
  for (const char* library : {"libsane-absent.so.1", "libbz2.so.1.0"}) {
    sanelibraryname = library;
    EXPECT_EQ(LoadTWAINlibrary(), 0) << library;
    EXPECT_FALSE(Sanelibraryloaded()) << library;
    // Both names are filled in so that the failures below come from the library and not from a
    // missing source.
    Copytext(gs_scan_source, sizeof gs_scan_source, "test:0");
    Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "test:0");
    EXPECT_EQ(OpenTWAINmanager(), -1);
    EXPECT_EQ(ListTWAINsources(), -1);
    EXPECT_EQ(SelectTWAINsource(), -1);
    EXPECT_EQ(OpenTWAINinterface(), -1);
    EXPECT_EQ(AcquireTWAINheadless(), -1);
    EXPECT_EQ(GetpicturefromTWAIN(), -1);
    EXPECT_EQ(CloseTWAINinterface(), 0);
    EXPECT_EQ(CloseTWAINmanager(), 0);
    EXPECT_EQ(twainstate, 1) << library;
    EXPECT_STREQ(gs_scan_source_name, "");
    EXPECT_EQ(Getlaststatus().kind, STATUS_EMPTY) << Getlaststatus().text;
  }
  sanelibraryname = "libsane.so.1";
}

TEST_F(Scanner, listsTheSourcesAndTheDefault) {
  ASSERT_EQ(ListTWAINsources(), 0);
  EXPECT_EQ(twainstate, 3);
  // Copied because the later listings in this test write the global again.
  const std::string list = gs_scan_list;
  for (const char* name : {"test:0", "test:1", "pnm:0", "pnm:1"}) EXPECT_NE(list.find(name), std::string::npos) << list;
  EXPECT_EQ(list.substr(0, list.find('|')), gs_scan_default) << "the first when nothing is asked";

  ::setenv("SANE_DEFAULT_DEVICE", "TEST:1", 1);
  // The variable is matched without regard to case, and the default takes the spelling of the
  // list, not that of the variable.
  ASSERT_EQ(ListTWAINsources(), 0);
  EXPECT_STREQ(gs_scan_default, "test:1");
  ::setenv("SANE_DEFAULT_DEVICE", "nosuch:0", 1);
  ASSERT_EQ(ListTWAINsources(), 0);
  EXPECT_EQ(list.substr(0, list.find('|')), gs_scan_default) << "an unlisted default is not taken";
}

TEST_F(Scanner, selectsASourceByNameIgnoringCase) {
  Copytext(gs_scan_source, sizeof gs_scan_source, "TEST:1");
  EXPECT_EQ(SelectTWAINsource(), 0);
  EXPECT_STREQ(gs_scan_source_name, "test:1");
  EXPECT_EQ(twainstate, 3) << "the source is opened and closed again";

  Copytext(gs_scan_source, sizeof gs_scan_source, "nosuch:0");
  EXPECT_EQ(SelectTWAINsource(), -1);
  EXPECT_STREQ(gs_scan_source_name, "");

  // Without a name the front end's list decides; without one, a cancel.
  gs_scan_source[0] = '\0';
  EXPECT_EQ(SelectTWAINsource(), -1);
  std::vector<std::string> shown, labels;
  Scannerhooks().selectsource = [&](const std::vector<std::string>& names, const std::vector<std::string>& l,
                                    const std::string&, std::string& chosen) {
    shown = names;
    labels = l;
    // The hook answers in the wrong case on purpose: its choice is matched against the list just
    // like a name given in advance.
    chosen = "PNM:1";
    return true;
  };
  EXPECT_EQ(SelectTWAINsource(), 0);
  EXPECT_STREQ(gs_scan_source_name, "pnm:1");
  ASSERT_EQ(shown.size(), 4u);
  ASSERT_EQ(labels.size(), 4u);
  // Names and labels are parallel, so the position found in one indexes the other. The order of
  // the devices is not assumed.
  const auto test0 = std::find(shown.begin(), shown.end(), "test:0") - shown.begin();
  EXPECT_EQ(labels[static_cast<std::size_t>(test0)], "Noname frontend-tester");
  EXPECT_EQ(Getlaststatus().kind, STATUS_EMPTY);
}

TEST_F(Scanner, headlessGreyScanGivesTheExactFrameAndItsDump) {
  const std::string raw = dir.File("raw.bmp");
  Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, raw.c_str());
  // Three inches by two at 300 dpi: (3.5 - 0.5) * 300 = 900 pixels across and (2.5 - 0.5) * 300 =
  // 600 down, the size the status text and the dump must show.
  Pin(300, PIXEL_GRAY, {0.5f, 0.5f, 3.5f, 2.5f});
  // The count runs on across tests, so only its difference is checked.
  const std::uint32_t before = Scannedpicturecount();
  ASSERT_EQ(Scan("Test:0"), 3);
  EXPECT_STREQ(gs_scan_cap_report, "xc=1|dpi|dpiy|pt|frame");
  EXPECT_STREQ(gs_scan_source_name, "test:0");
  EXPECT_EQ(Getlaststatus().text, "TWAIN image 900*600 px acquired");
  EXPECT_EQ(procdata.step, 1) << "the picture went to the decoder";
  EXPECT_EQ(Scannedpicturecount(), before + 1);

  const std::vector<std::uint8_t> dump = Readfile(raw);
  // File header, info header, 256 palette entries of four bytes, then the pixels: 1078 + 540000 =
  // 541078 bytes. Rows of 900 bytes are already a multiple of four, so BMP adds no padding.
  ASSERT_EQ(dump.size(), 14u + 40 + 1024 + 900 * 600);
  EXPECT_EQ(gs_scan_raw_bytes, dump.size());
  EXPECT_EQ(dump[0], 'B');
  // Header offsets: 18 is the width, 22 the height, 28 the bits per pixel and 38 the horizontal
  // resolution. 300 / 0.0254 is 11811.02, stored as 11811.
  EXPECT_EQ(Get32(dump, 18), 900u);
  EXPECT_EQ(Get32(dump, 22), 600u);
  EXPECT_EQ(dump[28], 8);
  EXPECT_EQ(Get32(dump, 38), 11811u) << "300 dpi in pixels per metre";
  EXPECT_STREQ(gs_scan_rawfile, "") << "one request, one dump";
}

TEST_F(Scanner, lineArtAndSixteenBitFramesBecomeGreyPictures) {
  // The test backend has no line-art mode: grey at one bit stands in.
  const std::string bw = dir.File("bw.bmp");
  Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, bw.c_str());
  Pin(100, PIXEL_BW, {0, 0, 2, 1.5f});
  ASSERT_EQ(Scan("test:0"), 3);
  EXPECT_STREQ(gs_scan_cap_report, "xc=1|dpi|dpiy|pt|frame");

  CloseTWAINmanager();
  // The configuration is rewritten while the manager is closed; the next scan opens it again and
  // gets 16-bit samples.
  test::Usesaneconfig(conf, "depth 16\n");
  const std::string deep = dir.File("deep.bmp");
  Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, deep.c_str());
  Pin(100, -1, {0, 0, 2, 1.5f});
  // Frees the decoder from the first picture, which would otherwise keep the second one waiting.
  Stopbitmapdecoding(procdata);
  ASSERT_EQ(Scan("test:0"), 3);
  EXPECT_STREQ(gs_scan_cap_report, "xc=1|dpi|dpiy|frame") << "pixel type left as the device has it";

  for (const std::string& path : {bw, deep}) {
    const std::vector<std::uint8_t> dump = Readfile(path);
    ASSERT_EQ(dump.size(), 14u + 40 + 1024 + 200 * 150) << path;
    EXPECT_EQ(dump[28], 8) << path;
    // The grid is black and white squares: nothing in between.
    int black = 0, white = 0, other = 0;
    // The conditional yields one of the three counters itself, not a copy, so the increment lands
    // on it. A wrong expansion of single bits or a wrong reduction of 16-bit samples would show up
    // as values other than 0 and 255.
    for (std::size_t i = 14 + 40 + 1024; i < dump.size(); i++) (dump[i] == 0 ? black : dump[i] == 255 ? white : other)++;
    EXPECT_GT(black, 1000) << path;
    EXPECT_GT(white, 1000) << path;
    EXPECT_EQ(other, 0) << path;
  }
}

TEST_F(Scanner, refusedValuesAreReportedWithATilde) {
  const std::string page = dir.File("page.pgm");
  {
    // The block ends the stream's life, which flushes the file before the backend opens it.
    std::ofstream out(page, std::ios::binary);
    out << "P5\n200 150\n255\n" << std::string(200 * 150, '\x80');
  }
  ::setenv("GLYPHSAFE_SANE_OPTIONS", ("filename=" + page).c_str(), 1);
  // A tilde marks a value the device did not take as asked. It does not stop the scan: each case
  // must still end in state 3.
  const struct {
    const char* source;
    int dpi, pixeltype;
    bool frame;
    const char* report;
  } cases[] = {
      {"test:0", 5000, PIXEL_GRAY, true, "xc=1|dpi~|dpiy~|pt|frame"},  // beyond 1200: clamped
      {"test:0", 300, PIXEL_RGB, false, "xc=1|dpi|dpiy|pt"},
      {"pnm:0", 600, PIXEL_GRAY, false, "xc=1|dpi~|dpiy~|pt~"},  // no mode option at all
      {"pnm:0", 260, -1, false, "xc=1|dpi|dpiy"},              // rounded to a listed 255 or 270
      {"pnm:0", 0, -1, true, "xc=1|frame~"},
  };
  for (const auto& c : cases) {
    // A bare brace list cannot be an operand of the conditional operator, hence the spelled-out
    // type on both sides.
    Pin(c.dpi, c.pixeltype, c.frame ? std::initializer_list<float>{0, 0, 1, 1} : std::initializer_list<float>{});
    Stopbitmapdecoding(procdata);
    EXPECT_EQ(Scan(c.source), 3) << c.source << " " << c.dpi;
    EXPECT_STREQ(gs_scan_cap_report, c.report) << c.source << " " << c.dpi;
  }
}

// Counted stand-ins for sane_init and sane_exit, calling the real ones.
std::atomic<int> inits{0}, exits{0};
SANE_Status (*realinit)(SANE_Int*, SANE_Auth_Callback);
void (*realexit)();

TEST_F(Scanner, saneIsInitialisedOncePerProcessAndEndedWithTheLibrary) {
  realinit = Saneapi().init;
  realexit = Saneapi().exit;
  inits = exits = 0;
  Saneapi().init = [](SANE_Int* version, SANE_Auth_Callback authorize) {
    inits++;
    return realinit(version, authorize);
  };
  Saneapi().exit = [] {
    exits++;
    realexit();
  };
  for (int cycle = 0; cycle < 40; cycle++) {
    ASSERT_EQ(ListTWAINsources(), 0);
    EXPECT_EQ(twainstate, 3);
    ASSERT_EQ(CloseTWAINmanager(), 0);
    EXPECT_EQ(twainstate, 2);
  }
  // Forty openings of the manager share one initialisation, and closing the manager does not end
  // SANE. Only closing the library does.
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(exits, 0);
  CloseTWAINlibrary();
  EXPECT_EQ(exits, 1);
  ASSERT_EQ(LoadTWAINlibrary(), 1);  // as the fixture left it
}

TEST_F(Scanner, stateFollowsEveryStep) {
  EXPECT_EQ(OpenTWAINmanager(), 0);
  EXPECT_EQ(twainstate, 3);
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "test:0");
  Pin(50, PIXEL_GRAY, {0, 0, 8, 10});
  ASSERT_EQ(OpenTWAINinterface(), 0);
  EXPECT_EQ(twainstate, 5);
  EXPECT_EQ(AcquireTWAINheadless(), -1) << "one acquisition at a time";
  // Closing while the reader reads: it is cancelled and joined first.
  EXPECT_EQ(CloseTWAINinterface(), 0);
  EXPECT_EQ(twainstate, 3);
  // With the source closed there is no transfer to fetch from; the call fails and leaves the state
  // alone.
  EXPECT_EQ(GetpicturefromTWAIN(), -1);
  EXPECT_EQ(CloseTWAINmanager(), 0);
  EXPECT_EQ(twainstate, 2);
  // Closing a manager that is already closed succeeds and changes nothing.
  EXPECT_EQ(CloseTWAINmanager(), 0);
  EXPECT_EQ(twainstate, 2);

  // A source that cannot be opened.
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "nosuch:0");
  EXPECT_EQ(AcquireTWAINheadless(), -1);
  EXPECT_EQ(twainstate, 3);
  EXPECT_STREQ(gs_scan_source_name, "");
  EXPECT_EQ(Getlaststatus().text, "There are no scanner devices on the system");
}

// A device that starts but never sends a byte, until it is cancelled.
std::atomic<bool> silentcancelled{false};
// Success with a length of zero means "no data yet", so the reader keeps asking. The short sleep
// keeps that polling from spinning. The flag is atomic because cancel may come from another
// thread.
SANE_Status Silentread(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int* length) {
  *length = 0;
  if (silentcancelled) return SANE_STATUS_CANCELLED;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return SANE_STATUS_GOOD;
}
void (*realcancel)(SANE_Handle) = nullptr;
// Sets the flag before the real call, so a read running meanwhile already sees the cancel. The
// real pointer must be saved before this function is installed, or it would call itself.
void Silentcancel(SANE_Handle h) {
  silentcancelled = true;
  realcancel(h);
}

TEST_F(Scanner, aTransferPastItsTimeIsCancelled) {
  t_saneapi& api = Saneapi();
  realcancel = api.cancel;
  api.read = Silentread;
  api.cancel = Silentcancel;
  const struct {
    // Each case puts one limit within reach and the other far away, so it is clear which one ended
    // the transfer.
    const char* what;
    t_scanlimits limits;
  } cases[] = {{"whole transfer", {300, 60000}}, {"stalled device", {600000, 50}}};
  for (const auto& c : cases) {
    // Left set from the previous case, this would make the first read report a cancel, and no time
    // limit would be tested.
    silentcancelled = false;
    Scanlimits() = c.limits;
    Copytext(gs_scan_rawfile, sizeof gs_scan_rawfile, dir.File("never.bmp").c_str());
    Pin(100, PIXEL_GRAY, {0, 0, 0.5f, 0.5f});
    Clearlaststatus();
    const std::uint32_t before = Scannedpicturecount();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Scan("test:0"), 3) << c.what;
    EXPECT_TRUE(silentcancelled) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
    EXPECT_EQ(Getlaststatus().text, "transfer failed") << c.what;
    EXPECT_EQ(Scannedpicturecount(), before) << c.what;
    EXPECT_EQ(procdata.step, 0) << c.what;
    // The dump request is used up by a failed transfer too, so it cannot apply to a later scan.
    EXPECT_STREQ(gs_scan_rawfile, "") << c.what;
  }
}

// A device whose first bytes come late; the reader's cancel must wait for
// them (a backend cancelled while its own reader thread starts can be left
// locked), and a device that never answers is interrupted.
std::atomic<int> lateread_calls{0};
std::atomic<bool> lateread_sent{false};
std::atomic<bool> cancelled_before_bytes{false};
SANE_Status (*realread)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
// Calls 0 to 19 return nothing after 5 ms each, about 100 ms of silence; from the 21st on the real
// read answers. That window is where the test closes the source.
SANE_Status Lateread(SANE_Handle h, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
  if (lateread_calls++ < 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    *length = 0;
    return SANE_STATUS_GOOD;
  }
  const SANE_Status status = realread(h, data, max, length);
  if (*length > 0) lateread_sent = true;
  return status;
}
void Notecancel(SANE_Handle h) {
  // Records a cancel that came too early instead of blocking it, so the test can check the order
  // afterwards.
  if (!lateread_sent) cancelled_before_bytes = true;
  realcancel(h);
}

TEST_F(Scanner, closingBeforeTheFirstBytesCancelsOnlyOnceTheyCame) {
  t_saneapi& api = Saneapi();
  realread = api.read;
  realcancel = api.cancel;
  api.read = Lateread;
  api.cancel = Notecancel;
  lateread_calls = 0;
  lateread_sent = cancelled_before_bytes = false;
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "test:0");
  Pin(100, PIXEL_GRAY, {0, 0, 20, 20});
  ASSERT_EQ(OpenTWAINinterface(), 0);
  while (lateread_calls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // started
  EXPECT_EQ(CloseTWAINinterface(), 0);
  EXPECT_EQ(twainstate, 3);
  EXPECT_TRUE(lateread_sent);
  EXPECT_FALSE(cancelled_before_bytes);

  // Silent for good: the reader gives up waiting and the device is cancelled.
  silentcancelled = false;
  api.read = Silentread;
  api.cancel = Silentcancel;
  ASSERT_EQ(OpenTWAINinterface(), 0);
  EXPECT_EQ(CloseTWAINinterface(), 0);
  EXPECT_TRUE(silentcancelled);
  EXPECT_EQ(twainstate, 3);
}

TEST_F(Scanner, picturesWaitForABusyDecoderAndNoneIsDropped) {
  Pin(100, PIXEL_GRAY, {0, 0, 2, 2});
  // Any step other than 0 keeps the decoder busy, so both scans complete but their pictures queue
  // up.
  procdata.step = 5;  // a page of another source is being decoded
  const std::uint32_t before = Scannedpicturecount();
  ASSERT_EQ(Scan("test:0"), 3);
  ASSERT_EQ(Scan("test:1"), 3);
  // The return value is the number still waiting, not the number delivered. The picture count
  // moves only on delivery, which is why it is unchanged here.
  EXPECT_EQ(Deliverscannedpictures(), 2);
  EXPECT_EQ(Scannedpicturecount(), before);
  procdata.step = 0;
  EXPECT_EQ(Deliverscannedpictures(), 1);
  EXPECT_EQ(procdata.step, 1);
  EXPECT_EQ(Deliverscannedpictures(), 1) << "the second waits for the first";
  Stopbitmapdecoding(procdata);
  EXPECT_EQ(Deliverscannedpictures(), 0);
  EXPECT_EQ(Scannedpicturecount(), before + 2);
}

TEST_F(Scanner, askedSettingsComeFromTheFrontEndsDialog) {
  gs_scan_showui = 1;
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "test:0");
  // No front end: answered as a cancelled dialog, quietly.
  EXPECT_EQ(OpenTWAINinterface(), -1);
  EXPECT_EQ(twainstate, 3);
  EXPECT_EQ(Getlaststatus().kind, STATUS_EMPTY);

  t_scanchoices offered;
  Scannerhooks().scansettings = [&](const std::string& name, const t_scanchoices& choices, t_scansettings& s) {
    EXPECT_EQ(name, "test:0");
    offered = choices;
    // Two inches by one at 150 dpi give the 300*150 pixels expected below. These values replace
    // the pinned ones and are kept in the globals.
    s = {150, PIXEL_GRAY, true, {0, 0, 2, 1}};
    return true;
  };
  ASSERT_EQ(OpenTWAINinterface(), 0);
  EXPECT_EQ(Finish(), 3);
  EXPECT_EQ(Getlaststatus().text, "TWAIN image 300*150 px acquired");
  EXPECT_EQ(gs_scan_dpi, 150) << "the next dialog starts from these";
  EXPECT_EQ(gs_scan_has_frame, 1);
  EXPECT_EQ(offered.pixeltypes, (std::vector<int>{PIXEL_BW, PIXEL_GRAY, PIXEL_RGB}));
  EXPECT_FALSE(offered.resolutions.empty());
  // The bed is offered in inches: 300 mm / 25.4 is about 11.81.
  EXPECT_NEAR(offered.bedwidth, 300 / 25.4, 0.01);
}

// A backend whose cancel never returns (as one can wedge in its own reader
// thread's clean-up): the transfer is given up, the program goes on, and the
// library the stuck thread is in stays loaded. Last: that device stays taken.
std::mutex wedgelock;
std::condition_variable wedgerelease;
bool wedgereleased = false;
std::atomic<bool> wedged{false};
std::thread::id testthread;
void (*unwedgedcancel)(SANE_Handle) = nullptr;
bool wedgeback = false;
// Behaves differently by thread: called from the test's thread it returns at once, called from the
// reader it blocks until released. The test's thread id must therefore be stored before the scan
// starts.
void Wedgedcancel(SANE_Handle h) {
  silentcancelled = true;
  if (std::this_thread::get_id() == testthread) return;  // an interrupt from outside comes back
  wedged = true;
  std::unique_lock<std::mutex> guard(wedgelock);
  // The predicate covers both a release that came before the wait and a spurious wake-up.
  wedgerelease.wait(guard, [] { return wedgereleased; });
  unwedgedcancel(h);  // the backend's own clean-up, at last
  wedgeback = true;
  wedgerelease.notify_all();
}

TEST_F(Scanner, zzAReaderThatNeverComesBackFromTheDeviceIsGivenUp) {
  // A copy of the whole table, not a reference, since its entries are replaced next and put back
  // at the end.
  const t_saneapi real = Saneapi();
  testthread = std::this_thread::get_id();
  unwedgedcancel = real.cancel;
  Saneapi().read = Silentread;
  Saneapi().cancel = Wedgedcancel;
  silentcancelled = false;
  Scanlimits() = {300, 60000, 200};
  Pin(100, PIXEL_GRAY, {0, 0, 0.5f, 0.5f});
  // The model reaches state 3 although the reader is still blocked inside cancel.
  EXPECT_EQ(Scan("test:0"), 3);
  EXPECT_TRUE(wedged);
  EXPECT_EQ(Getlaststatus().text, "transfer failed");
  CloseTWAINmanager();
  CloseTWAINlibrary();
  // Unloading now would remove the code the blocked thread still has to return through.
  EXPECT_TRUE(Sanelibraryloaded());
  {
    std::unique_lock<std::mutex> guard(wedgelock);
    wedgereleased = true;
    wedgerelease.notify_all();
    // Waiting gives up the mutex, which the blocked thread needs in order to wake. The test goes
    // on only after the real cancel has returned, so the entry points are not restored under a
    // running call.
    wedgerelease.wait(guard, [] { return wedgeback; });
  }
  Saneapi() = real;
}

}  // namespace
}  // namespace gs
