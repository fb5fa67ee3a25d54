// A page encoded by the core, "scanned" through SANE's pnm backend (which
// hands a picture file over pixel for pixel) and decoded: the original file
// comes back, with no CLI or front end between the scanner and the decoder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/settings.h"
#include "base/shellhooks.h"
#include "common/tempdir.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "fileproc/clirun.h"
#include "fileproc/slotfixture.h"
#include "fileproc/fileproc.h"
#include "saneconfig.h"
#include "scanner/twain.h"

namespace gs {
namespace {

// The test runs one file through encoding, conversion to PGM, a scan and decoding, then compares
// the bytes. Scan and decoder meet in the global procdata: polling leaves the picture there at
// step 1, and stepping until 0 writes the output file.
TEST(Scanroundtrip, pnmScanOfAnEncodedPageDecodesIntoTheOriginal) {
  test::Tempdir conf, dir;
  test::Usesaneconfig(conf);
  const std::vector<std::uint8_t> content = test::Randombytes(5000, 11);
  const std::filesystem::path in = dir.Path() / "original.dat";
  test::Writefile(in, content);
  const test::t_clirun enc = test::Runcli("encode " + test::Quote(in) + " -o " + test::Quote(dir.Path() / "p.bmp"));
  ASSERT_EQ(enc.code, 0);
  const std::vector<std::string> pages = test::Lines(enc.out);
  ASSERT_EQ(pages.size(), 1u);
  const std::string pgm = dir.File("page.pgm");
  // The backend learns this PGM's path from GLYPHSAFE_SANE_OPTIONS, so both must be in place
  // before the acquisition opens the device.
  ASSERT_EQ(std::system(("'" GS_CONVERT "' '" + pages[0] + "' -depth 8 '" + pgm + "'").c_str()), 0);
  ::setenv("GLYPHSAFE_SANE_OPTIONS", ("filename=" + pgm).c_str(), 1);

  Defaultsettings();
  autosave = 1;
  std::filesystem::create_directory(dir.Path() / "out");
  // Answers with a path in `out` under the name the decoder proposes. It captures `dir` by
  // reference, so it has to be removed before the test returns.
  Shellhooks().askoutfile = [&](const char* name, char* out) {
    Copytext(out, PATH_BYTES, (dir.Path() / "out" / name).c_str());
    return 0;
  };
  ASSERT_EQ(LoadTWAINlibrary(), 1);
  Copytext(gs_scan_source_name, sizeof gs_scan_source_name, "PNM:0");
  // These values ask for no resolution, pixel type or frame, so the picture keeps the size and
  // pixels it has.
  gs_scan_showui = 0;
  gs_scan_dpi = 0;
  gs_scan_pixeltype = -1;
  gs_scan_has_frame = 0;
  ASSERT_EQ(AcquireTWAINheadless(), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // State 5 means a transfer is running. A scan that hangs leaves the loop after 30 seconds still
  // at 5 and fails the next assertion.
  while (twainstate == 5 && std::chrono::steady_clock::now() < until) {
    GetpicturefromTWAIN();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(twainstate, 3);
  ASSERT_EQ(procdata.step, 1);
  while (procdata.step != 0) Nextdataprocessingstep(procdata);
  EXPECT_TRUE(test::Readfile(dir.Path() / "out" / "original.dat") == content);

  Shellhooks() = {};
  CloseTWAINmanager();
  CloseTWAINlibrary();
  twainstate = 1;
  Freeprocdata(procdata);
  for (int i = 0; i < NFILE; i++) Closefproc(i);
}

}  // namespace
}  // namespace gs
