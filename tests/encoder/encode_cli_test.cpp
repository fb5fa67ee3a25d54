// glyphsafe-cli encode, run as a user runs it: exit codes, messages, files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "common/smalltmpfs.h"
#include "encoder/glyphs.h"
#include "encoder/textbitmap.h"
#include "jobfixture.h"

namespace gs {
namespace {

namespace fs = std::filesystem;
using test::Runcommand;

// Each test gets its own temporary folder and runs the program inside it, so the file names in the
// arguments are relative to that folder. SetUp supplies random.bin, which fills several pages when
// stored uncompressed, and notes.txt, a text that fits on one page.
class EncodeCliTest : public ::testing::Test {
 protected:
  // Runs the CLI with `args` (stdin from /dev/null); stdout and stderr apart.
  struct t_result {
    int status;
    std::string out, err;
  };
  // `limits` are shell commands run first (in the same shell).
  t_result Cli(const std::string& args, const std::string& limits = "") {
    // Stderr goes through a file because Runcommand returns one output text, which here must hold
    // stdout alone. Each call overwrites that file. `args` reaches the shell as it stands, so a
    // test that passes an unusual name has to quote it itself.
    const std::string errfile = dir.File("stderr.txt");
    const auto r =
        Runcommand("cd " + dir.Path().string() + " && " + limits + GS_CLI + " " + args + " </dev/null 2>" + errfile);
    const auto err = test::Readfile(errfile);
    return {r.status, r.out, std::string(err.begin(), err.end())};
  }
  // Returns bare names without the folder. A directory whose name ends in .bmp counts too, and a
  // folder that does not exist makes the iterator throw.
  std::vector<std::string> Bitmaps(const std::string& folder) const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() == ".bmp") v.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare whole lists, and the
    // zero-padded page numbers make name order page order.
    std::sort(v.begin(), v.end());
    return v;
  }
  void SetUp() override {
    fs::create_directory(dir.File("out"));
    test::Writefile(dir.File("random.bin"), test::Randombytes(300000, 5));
    test::Writefile(dir.File("notes.txt"), test::Textbytes(20000));
  }
  test::Tempdir dir;
};

TEST_F(EncodeCliTest, usageErrors_exitWithTwo) {
  const char* cases[] = {"encode",
                         "encode a b",
                         "encode --dpi 0 notes.txt",
                         "encode --dpi 20x notes.txt",
                         "encode --dot-percent 101 notes.txt",
                         "encode --compression 10 notes.txt",
                         "encode --redundancy 1 notes.txt",
                         "encode --frobnicate notes.txt",
                         "encode notes.txt -o",
                         "encode --password-file pw notes.txt",
                         "encode --settings missing.ini notes.txt",
                         "encode --ppi 49 notes.txt",
                         "encode --printer-dpi 2401 notes.txt",
                         "encode --pdf '' notes.txt",
                         "encode --pdf a.pdf -o b.bmp notes.txt"};
  for (const char* c : cases) {
    const auto r = Cli(c);
    // Status 2 is kept for a wrong command line, while a job that fails ends with 1. notes.txt
    // exists, so the cases naming it cannot fail for want of their input.
    EXPECT_EQ(r.status, 2) << c;
    EXPECT_NE(r.err.find("Try 'glyphsafe-cli encode --help'"), std::string::npos) << c << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c;
  }
  // This looks in the working folder and not in out, because a page written without -o, or to
  // b.bmp, would land here.
  EXPECT_TRUE(Bitmaps(dir.Path().string()).empty());
  const auto help = Cli("encode --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--password-file"), std::string::npos);
  EXPECT_NE(help.out.find("(default=200)"), std::string::npos);
  EXPECT_EQ(Cli("encode --version").status, 0);
}

TEST_F(EncodeCliTest, badInput_failsWithTheJobsTextAndWritesNothing) {
  test::Writefile(dir.File("empty"), {});
  test::Writefile(dir.File("huge"), {1});
  ASSERT_EQ(truncate(dir.File("huge").c_str(), 268435329), 0);  // sparse
  test::Writefile(dir.File("blocker"), {1});
  struct {
    std::string args;
    const char* text;
  } cases[] = {
      {"missing.txt -o out", "Unable to open file"},
      {"/dev/null -o out", "Unable to open file"},  // a folder is encoded as an archive; a device is not
      {"empty -o out", "Invalid file size"},
      {"huge -o out", "Invalid file size"},
      {"notes.txt -o blocker/sub/x.bmp", "Unable to create bitmap file"},
      {"notes.txt -o out --dpi 10", "Printable area is too small, reduce borders or block size"},
      {"notes.txt -o out --encrypt", "standard input is not a terminal"},
      {"notes.txt -o out --encrypt --password-file nopw", "cannot read the password file"},
  };
  for (const auto& c : cases) {
    const auto r = Cli("encode " + c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_TRUE(Bitmaps(dir.File("out")).empty()) << c.args;
  }
}

TEST_F(EncodeCliTest, multiPageFile_writesNumberedPagesThatImageMagickReads) {
  const auto r = Cli("encode random.bin -o out/page.bmp --compression 0 --ppi 300");
  ASSERT_EQ(r.status, 0) << r.err;
  // Four data pages and, from three pages on, one recovery page.
  const std::vector<std::string> expected = {"page_0001.bmp", "page_0002.bmp", "page_0003.bmp", "page_0004.bmp",
                                             "page_0005.bmp"};
  EXPECT_EQ(Bitmaps(dir.File("out")), expected);
  EXPECT_EQ(r.out, "out/page_0001.bmp\nout/page_0002.bmp\nout/page_0003.bmp\nout/page_0004.bmp\nout/page_0005.bmp\n");
  const auto id = Runcommand("identify -format '%w %h %z %r\\n' " + dir.File("out/page_0001.bmp"));
  ASSERT_EQ(id.status, 0);
  EXPECT_EQ(id.out.substr(0, 12), "2012 3201 8 ");
}

TEST_F(EncodeCliTest, forPhone_drawsTheRasterAndDotsItNames) {
  struct {
    const char* preset;
    const char* same;
  } cases[] = {
      {"--for-phone --ppi 600", "--dpi 120 --dot-percent 70 --ppi 600"},
      {"--for-phone --ppi 300", "--dpi 100 --dot-percent 70 --ppi 300"},
      {"--for-phone --ppi 600 --dpi 100 --dot-percent 90", "--dpi 100 --dot-percent 90 --ppi 600"},
      {"--dot-percent 80 --for-phone --ppi 400", "--dpi 100 --dot-percent 80 --ppi 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    ASSERT_EQ(Cli(std::string("encode notes.txt -o out/a.bmp --overwrite ") + c.preset).status, 0);
    ASSERT_EQ(Cli(std::string("encode notes.txt -o out/b.bmp --overwrite ") + c.same).status, 0);
    EXPECT_EQ(test::Readfile(dir.File("out/a.bmp")), test::Readfile(dir.File("out/b.bmp")));
  }
  EXPECT_NE(Cli("encode --help").out.find("--for-phone"), std::string::npos);
}

TEST_F(EncodeCliTest, existingFolder_receivesTheInputsBaseNameAndJsonSummary) {
  const auto r = Cli("encode notes.txt -o out --json --border --redundancy 3");
  ASSERT_EQ(r.status, 0) << r.err;
  // A job of a single page gets no number in its name, unlike the page_0001.bmp of a longer one.
  EXPECT_EQ(Bitmaps(dir.File("out")), std::vector<std::string>{"notes.bmp"});
  EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"origsize\":20000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"compressed\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"encrypted\":false"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"pages\":1,\"files\":[\"out/notes.bmp\"]"), std::string::npos) << r.out;
  // Without -o the page goes to the current folder.
  ASSERT_EQ(Cli("encode notes.txt").status, 0);
  EXPECT_TRUE(fs::exists(dir.File("notes.bmp")));
}

TEST_F(EncodeCliTest, failureAfterSomePages_isReportedAsPartlyWritten) {
  fs::create_directory(dir.File("out/page_0002.bmp"));  // page 2 cannot be created
  const auto r = Cli("encode random.bin -o out/page.bmp --compression 0 --ppi 300 --json");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to create bitmap file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("partly written: 1 of 5 pages"), std::string::npos) << r.err;  // 4 data pages and 1 recovery page
  EXPECT_NE(r.out.find("\"ok\":false"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"partial\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"files\":[\"out/page_0001.bmp\"]"), std::string::npos) << r.out;
}

// A real full disk in the middle of a page: the page cut short is removed,
// the pages before it stay and are the ones listed.
TEST_F(EncodeCliTest, fullDisk_removesThePageItCouldNotFinish) {
  test::Smalltmpfs disk(dir.Path() / "disk", 10 << 20);  // one 6.4 MB page and a half
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const auto r = Cli("encode random.bin -o disk/page.bmp --compression 0 --ppi 300");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to save bitmap"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("partly written: 1 of 5 pages"), std::string::npos) << r.err;  // 4 data pages and 1 recovery page
  EXPECT_EQ(r.out, "disk/page_0001.bmp\n");
  EXPECT_EQ(Bitmaps(disk.Path().string()), std::vector<std::string>{"page_0001.bmp"});
  EXPECT_EQ(fs::file_size(disk.Path() / "page_0001.bmp"), 1078u + 2012u * 3201u);
}

// File names are printed one a line whatever they hold: a line break or an
// escape sequence in a name is shown as '?'; --json keeps the exact name.
TEST_F(EncodeCliTest, oddFileNames_arePrintedSafely) {
  const std::string odd = "a\nb\x1b[2Jc\xc2\x9b.txt";
  test::Writefile(dir.File(odd), test::Textbytes(2000));
  const auto r = Cli("encode '" + odd + "' -o out/");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "out/a?b?[2Jc?.bmp\n");
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir.File("out/a\nb\x1b[2Jc\xc2\x9b.bmp")));
  const auto j = Cli("encode '" + odd + "' -o out/ --json --overwrite");
  EXPECT_NE(j.out.find("\"files\":[\"out/a\\nb\\u001b[2Jc\xc2\x9b.bmp\"]"), std::string::npos) << j.out;
}

// The job waits at the page set-up for memory to become free; the command
// line gives up with the job's text instead of waiting for ever.
TEST_F(EncodeCliTest, pageBitmapThatNeverFits_failsInsteadOfWaiting) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#else
  // Room for the program and its libraries, with the cryptography's that an
  // encoding loads for the file's digest (measured: the smallest address
  // space in which it starts with them, in 2 MB steps, plus 2 MB), not for a
  // 6.4 MB page bitmap.
  int limit = 8000;
  while (limit < 400000 &&
         Cli("--version", "ulimit -v " + std::to_string(limit) + "; LD_PRELOAD=libcrypto.so.3 ").status != 0)
    limit += 2000;
  const auto r = Cli("encode notes.txt -o out --compression 0", "ulimit -v " + std::to_string(limit + 2000) + "; ");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Low memory, can't create bitmap"), std::string::npos) << r.err;
  EXPECT_TRUE(Bitmaps(dir.File("out")).empty());
#endif
}

TEST_F(EncodeCliTest, interruptedJob_stopsAndReportsThePagesAlreadyWritten) {
  test::Writefile(dir.File("big.bin"), test::Randombytes(6 << 20, 9));  // about 65 pages
  // The job runs in the background and the script polls up to 600 times 0.05 s, about 30 s, for
  // page 2 before sending SIGINT, so at least one page is behind it. `wait` comes last and passes
  // the job's own exit status on as the script's; 1 shows that it ended by itself, as a death by
  // signal would give 130.
  const std::string script = "cd " + dir.Path().string() + " && { " + GS_CLI +
                             " encode big.bin -o out/big.bmp --compression 0 >list.txt 2>err.txt & pid=$!; "
                             "for i in $(seq 600); do [ -e out/big_0002.bmp ] && break; sleep 0.05; done; "
                             "kill -INT $pid; wait $pid; }";
  const auto r = Runcommand(script);
  const auto err = test::Readfile(dir.File("err.txt"));
  const std::string errtext(err.begin(), err.end());
  ASSERT_EQ(r.status, 1) << errtext;
  EXPECT_NE(errtext.find("big.bin: Stopped"), std::string::npos) << errtext;
  EXPECT_NE(errtext.find("partly written: "), std::string::npos) << errtext;
  const auto list = test::Readfile(dir.File("list.txt"));
  const auto pages = Bitmaps(dir.File("out"));
  EXPECT_GE(pages.size(), 2u);
  // Well below the full count, so the job really stopped early and did not just finish before the
  // signal took effect.
  EXPECT_LT(pages.size(), 60u);
  // Stdout has one line per page, so equal counts mean that no page is listed without its file and
  // no file, such as a half-written one, is left unlisted.
  EXPECT_EQ(static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n')), pages.size());
}

TEST_F(EncodeCliTest, handEditedSettingsFile_isBroughtIntoRange) {
  // Each of the four values is out of range. The run must succeed all the same, unlike an
  // out-of-range option on the command line, which is a usage error.
  std::ofstream(dir.File("odd.ini")) << "[Settings]\nRaster=0\nRedundancy=0\nDot size=0\nCompression=99\n";
  const auto r = Cli("encode notes.txt -o out --settings odd.ini --json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"compressed\":true"), std::string::npos) << r.out;
  // The same page as the defaults give (200 dpi, 70 %, level 9, redundancy 5).
  ASSERT_EQ(Cli("encode notes.txt -o out/default.bmp").status, 0);
  // Comparing the page bytes covers also the values that the JSON summary does not show. The two
  // runs differ in output name, so the name must not influence the page.
  EXPECT_EQ(test::Readfile(dir.File("out/notes.bmp")), test::Readfile(dir.File("out/default.bmp")));
}

TEST_F(EncodeCliTest, passwordFile_encryptsWithItsFirstLine) {
  std::ofstream(dir.File("pw")) << "first line\nsecond line\n";
  // 33 characters are one over the limit of 32, so this must be refused and not cut to length.
  std::ofstream(dir.File("longpw")) << std::string(33, 'x') << "\n";
  const auto tooLong = Cli("encode notes.txt -o out --encrypt --password-file longpw");
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("longer than 32 characters"), std::string::npos) << tooLong.err;
  const auto r = Cli("encode notes.txt -o out --encrypt --password-file pw --json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"encrypted\":true"), std::string::npos) << r.out;
  // The password must not turn up among the messages.
  EXPECT_EQ(r.err.find("first line"), std::string::npos);
  // An empty first line means no password: the pages are written unencrypted, and said so.
  std::ofstream(dir.File("emptypw")) << "\nsecond line\n";
  const auto plain = Cli("encode notes.txt -o out/plain.bmp --encrypt --password-file emptypw --json");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("\"encrypted\":false"), std::string::npos) << plain.out;
  EXPECT_NE(plain.err.find("the password is empty: the pages are not encrypted"), std::string::npos) << plain.err;
}

// A real terminal through a pseudo-terminal: the prompt is asked twice, a
// mismatch asks again, and the typed password is never echoed.
TEST_F(EncodeCliTest, terminalPrompt_asksTwiceWithoutEcho) {
  // The driver starts the program on a pseudo-terminal, since with Cli's /dev/null as stdin it
  // would refuse to ask. It waits up to 30 s for each prompt before typing the answer, and exits
  // with the program's own status. The raw string keeps each \n as two characters for Python to
  // interpret.
  const std::string script = dir.File("prompt_driver.py");
  std::ofstream(script) << R"(import os, pty, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1], "encode", sys.argv[2], "-o", sys.argv[3], "--encrypt"])
out = b""
def until(text):
    global out
    end = time.time() + 30
    while text not in out and time.time() < end:
        try:
            out += os.read(fd, 1024)
        except OSError:
            break
for answer, prompt in ((b"one\n", b"enter password:"), (b"two\n", b"Confirm password:"),
                       (b"three\n", b"try again:"), (b"three\n", b"Confirm password:")):
    until(prompt)
    os.write(fd, answer)
until(b"page written")
_, status = os.waitpid(pid, 0)
sys.stdout.write(out.decode(errors="replace"))
sys.exit(os.WEXITSTATUS(status))
)";
  const auto r =
      Runcommand("python3 " + script + " " + GS_CLI + " " + dir.File("notes.txt") + " " + dir.File("out") + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Data will be encrypted. Please enter password:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Different passwords. Please try again:"), std::string::npos) << r.out;
  // The driver prints everything the terminal showed, so an echoed password would appear here.
  EXPECT_EQ(r.out.find("three"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("two"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir.File("out/notes.bmp")));
}

}  // namespace
}  // namespace gs

namespace gs {
namespace {

// One line of `pdfimages -list`: page, width, height, colour, bits, encoding, ppi.
struct t_pdfimage {
  int page = 0, width = 0, height = 0, bpc = 0, xppi = 0, yppi = 0;
  std::string color, enc, interp;
};

std::vector<t_pdfimage> Pdfimages(const std::string& pdf) {
  const auto r = Runcommand("pdfimages -list " + pdf);
  std::vector<t_pdfimage> v;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    t_pdfimage im;
    std::string num, type, comp, object, generation, size, ratio;
    // The fields follow the column order of the listing. The heading and the dashed rule below it
    // do not start with a number, so reading the page fails and the line is skipped.
    if (!(l >> im.page >> num >> type >> im.width >> im.height >> im.color >> comp >> im.bpc >> im.enc >> im.interp >>
          object >> generation >> im.xppi >> im.yppi)) {
      continue;  // the heading
    }
    v.push_back(im);
  }
  return v;
}

// Width and height from a bitmap file's header.
std::pair<int, int> Bitmapsize(const std::string& path) {
  const auto b = test::Readfile(path);
  // The size ends at byte 26: width at 18 and height at 22, each four bytes, lowest first. For
  // example dc 07 00 00 is 0x07dc = 2012. A missing or shorter file gives 0 by 0, which matches no
  // real image.
  if (b.size() < 26) return {0, 0};
  const auto word = [&](std::size_t at) { return int(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  return {word(18), word(22)};
}

// Takes the temporary folder and the Cli helper from EncodeCliTest; the parameter is the
// resolution in pixels per inch.
class EncodePdfTest : public EncodeCliTest, public ::testing::WithParamInterface<int> {};

// The PDF carries the very pages that bitmap output gives, each an 8-bit grey
// image at its pixel size and resolution; Ghostscript renders it back into
// pages that decode into the file, and the decoder also reads the PDF itself.
TEST_P(EncodePdfTest, pagesAreExactGreyImagesThatDecodeBack) {
  const int ppi = GetParam();
  const std::string p = std::to_string(ppi);
  const auto bmp = Cli("encode random.bin --compression 0 -o out/page.bmp --ppi " + p);
  ASSERT_EQ(bmp.status, 0) << bmp.err;
  const auto pdf = Cli("encode random.bin --compression 0 --json --verify --pdf out/pages.pdf --printer-dpi " + p);
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_NE(pdf.out.find("\"verify\":true"), std::string::npos) << pdf.out;
  EXPECT_NE(pdf.err.find("verified: the pages restore it byte for byte"), std::string::npos) << pdf.err;
  EXPECT_NE(pdf.out.find("\"files\":[\"out/pages.pdf\"]"), std::string::npos) << pdf.out;

  const auto pages = Bitmaps(dir.File("out"));
  const auto images = Pdfimages(dir.File("out/pages.pdf"));
  ASSERT_EQ(images.size(), pages.size());
  ASSERT_GE(pages.size(), 2u);
  // Recovery pages count as pages too.
  const std::string count = std::to_string(pages.size());
  EXPECT_NE(pdf.err.find(count + " pages written into out/pages.pdf"), std::string::npos) << pdf.err;
  EXPECT_NE(pdf.out.find("\"pages\":" + count + ","), std::string::npos) << pdf.out;
  for (std::size_t i = 0; i < images.size(); i++) {
    const auto [w, h] = Bitmapsize(dir.File("out/" + pages[i]));
    EXPECT_EQ(images[i].page, int(i) + 2);  // after the cover sheet
    EXPECT_EQ(images[i].width, w) << i;
    EXPECT_EQ(images[i].height, h) << i;
    EXPECT_EQ(images[i].color, "gray");
    EXPECT_EQ(images[i].bpc, 8);
    EXPECT_EQ(images[i].enc, "image");  // Flate, not JPEG
    EXPECT_EQ(images[i].interp, "no");
    EXPECT_EQ(images[i].xppi, ppi);
    EXPECT_EQ(images[i].yppi, ppi);
  }
  // A4 sheets: 8.27 x 11.69 inches.
  const auto info = Runcommand("pdfinfo " + dir.File("out/pages.pdf"));
  EXPECT_NE(info.out.find("Page size:       595.44 x 841.68 pts"), std::string::npos) << info.out;

  ASSERT_EQ(Runcommand("cd " + dir.File("out") + " && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pnggray -r" + p +
                       " -sOutputFile=scan%d.png pages.pdf")
                .status,
            0);
  fs::create_directory(dir.File("fromscans"));
  fs::create_directory(dir.File("frompdf"));
  std::string scans;
  // scan1 is the cover sheet, text that holds no page: it is read and passed over.
  for (std::size_t i = 1; i <= pages.size() + 1; i++) scans += " out/scan" + std::to_string(i) + ".png";
  const auto d1 = Cli("decode" + scans + " -o fromscans");
  ASSERT_EQ(d1.status, 0) << d1.err << d1.out;
  EXPECT_EQ(test::Readfile(dir.File("fromscans/random.bin")), test::Readfile(dir.File("random.bin")));
  const auto d2 = Cli("decode out/pages.pdf -o frompdf");
  ASSERT_EQ(d2.status, 0) << d2.err << d2.out;
  // The cover sheet is text only: passed over without being drawn.
  EXPECT_NE((d2.out + d2.err).find("pages.pdf (page 1): No image"), std::string::npos) << d2.out << d2.err;
  EXPECT_EQ(test::Readfile(dir.File("frompdf/random.bin")), test::Readfile(dir.File("random.bin")));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, EncodePdfTest, ::testing::Values(300, 600));

TEST_F(EncodeCliTest, verifyOfEncryptedPages_usesTheJobsPassword) {
  test::Writefile(dir.File("pw"), {'s', 'e', 'c', 'r', 'e', 't', '\n'});
  // Verifying has to decrypt the pages, and stdin is /dev/null, so a second question for the
  // password could not be answered: it has to come from the job.
  const auto r = Cli("encode notes.txt --encrypt --password-file pw --verify --json -o out/notes.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"encrypted\":true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"verify\":true"), std::string::npos) << r.out;
}

TEST_F(EncodeCliTest, pdfThatCannotBeWritten_failsAndLeavesNoHalfDocument) {
  const auto r = Cli("encode random.bin --pdf missing/pages.pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Unable to create PDF file"), std::string::npos) << r.err;

  // The disk fills up on the way: no PDF at all is left.
  test::Smalltmpfs disk(dir.Path() / "disk", 1 << 20);  // the PDF takes 1.7 MB
  // The skip comes after the missing-folder check, which therefore also runs where no disk can be
  // mounted.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const auto full = Cli("encode random.bin --compression 0 --pdf disk/pages.pdf");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("Unable to save PDF file"), std::string::npos) << full.err;
  EXPECT_FALSE(fs::exists(dir.File("disk/pages.pdf")));
}

// The cover sheet is plain text a reader finds with pdftotext: the file's
// name, size and SHA-256 and the command that restores it; --no-cover leaves
// it out and --print-format appends the format's description.
TEST_F(EncodeCliTest, coverSheet_tellsWhatThePagesAreAndHowToRestoreThem) {
  const auto sha = Runcommand("cd " + dir.Path().string() + " && sha256sum random.bin");
  ASSERT_EQ(sha.status, 0);
  const std::string digest = sha.out.substr(0, 64);
  struct t_case {
    const char* options;
    int sheets;  // besides the 4 data pages and the recovery page
    bool cover, format;
  } cases[] = {{"", 1, true, false},
               {"--no-cover", 0, false, false},
               {"--cover", 1, true, false},
               {"--print-format", 0, true, true}};
  for (const auto& c : cases) {
    const auto r = Cli(std::string("encode random.bin --compression 0 --ppi 300 --overwrite --pdf out/p.pdf ") + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto text = Runcommand("pdftotext -layout " + dir.File("out/p.pdf") + " -").out;
    const auto first = Runcommand("pdftotext -layout -l 1 " + dir.File("out/p.pdf") + " -").out;
    const auto info = Runcommand("pdfinfo " + dir.File("out/p.pdf")).out;
    for (const std::string& part : {std::string("random.bin"), std::string("300000 bytes"), digest, std::string("glyphsafe-cli decode scan*.png -o restored/"),
                                   std::string("4 data pages"), std::string("1 recovery page")})
      EXPECT_EQ(first.find(part) != std::string::npos, c.cover) << c.options << ": " << part << "\n" << first;
    EXPECT_EQ(text.find("Reed-Solomon") != std::string::npos, c.format) << c.options;
    if (!c.format) {
      EXPECT_NE(info.find("Pages:           " + std::to_string(5 + c.sheets) + "\n"), std::string::npos)
          << c.options << "\n" << info;
    }
  }
  EXPECT_EQ(Cli("encode random.bin --print-format -o out/p.bmp").status, 2);
  EXPECT_EQ(Cli("encode random.bin --cover --no-cover -o out/p.bmp").status, 2);
}

// A grey page bitmap file read back: its pixels top row first.
struct t_greypage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> top;  // rows top first
};
t_greypage Readgreypage(const std::string& path) {
  const auto file = test::Readfile(path);
  t_greypage p;
  if (file.size() < BMP_HEADER_BYTES) return p;
  const auto word = [&](std::size_t at) {
    return static_cast<int>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  p.width = word(18);
  p.height = word(22);
  const auto size = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
  if (file.size() != BMP_HEADER_BYTES + size) return {};
  p.top.resize(size);
  for (int y = 0; y < p.height; y++) {
    const auto from = file.begin() + BMP_HEADER_BYTES + static_cast<std::ptrdiff_t>(p.height - 1 - y) * p.width;
    std::copy(from, from + p.width, p.top.begin() + static_cast<std::ptrdiff_t>(y) * p.width);
  }
  return p;
}

// Whether some line of `page`, drawn at `scale`, reads `text` from its start
// and is blank for a cell after it: compared with the glyphs drawn afresh.
bool Holdsline(const t_greypage& page, t_textscale scale, const std::string& text) {
  const int cellw = GLYPH_CELLWIDTH * scale.x, cellh = GLYPH_CELLHEIGHT * scale.y;
  const int span = std::min(page.width, cellw * (static_cast<int>(text.size()) + 2));
  std::vector<std::uint8_t> drawn(static_cast<std::size_t>(span) * cellh * 2, 255);
  Drawtextlines(drawn, span, cellh * 2, scale, {text});  // bottom row first, the line at the top
  for (int top = cellh; top + cellh <= page.height; top += cellh) {
    bool same = true;
    for (int y = 0; y < cellh && same; y++) {
      const std::uint8_t* want = drawn.data() + static_cast<std::size_t>(2 * cellh - 1 - (cellh + y)) * span;
      same = std::equal(want, want + span, page.top.begin() + static_cast<std::ptrdiff_t>(top + y) * page.width);
    }
    if (same) return true;
  }
  return false;
}

// --cover puts the cover sheet before the bitmap pages, as a page of the
// pages' size and resolution whose dots spell it; the decoder passes over a
// scan of it, and without --cover there is none.
TEST_F(EncodeCliTest, coverOption_writesTheCoverSheetAsTheFirstBitmapPage) {
  struct t_case {
    const char* args;
    std::vector<std::string> files;
    const char* name;  // as the cover draws it
  } cases[] = {
      {"encode random.bin -o out/page.bmp --compression 0 --ppi 300 --cover --json",
       {"out/page-0000-cover.bmp", "out/page_0001.bmp", "out/page_0002.bmp", "out/page_0003.bmp", "out/page_0004.bmp",
        "out/page_0005.bmp"},
       "random.bin"},
      {"encode notes.txt --name 'caf\xC3\xA9.txt' -o out/one.bmp --ppi 300 --cover",
       {"out/one-0000-cover.bmp", "out/one.bmp"},
       "caf?.txt"},
      {"encode notes.txt -o out/plain.bmp --ppi 300", {"out/plain.bmp"}, nullptr},
  };
  for (const auto& c : cases) {
    const std::string args = c.args;
    const auto r = Cli(args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    std::string listed;
    for (const auto& f : c.files) listed += (args.find("--json") != std::string::npos ? "\"" + f + "\"," : f + "\n");
    if (args.find("--json") != std::string::npos) {
      listed.pop_back();
      EXPECT_NE(r.out.find("\"files\":[" + listed + "]"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, listed);
    }
    for (const auto& f : c.files) EXPECT_TRUE(fs::is_regular_file(dir.File(f))) << f;
    if (c.name == nullptr) continue;
    const std::string pages = dir.File(c.files[1]);
    // A page of a short file is cut below its grid; the cover is a whole one.
    const auto id = Runcommand("identify -format '%w %x %y %z\\n' " + dir.File(c.files[0]) + " " + pages);
    ASSERT_EQ(id.status, 0);
    const std::size_t newline = id.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(id.out.substr(0, newline + 1), id.out.substr(newline + 1)) << "cover and first page differ";
    EXPECT_EQ(Runcommand("identify -format '%h' " + dir.File(c.files[0])).out, "3201");
    const t_greypage cover = Readgreypage(dir.File(c.files[0]));
    const t_textscale scale{4, 4};  // 10 points at 300 ppi
    EXPECT_TRUE(Holdsline(cover, scale, "GLYPHSAFE PAPER BACKUP"));
    EXPECT_TRUE(Holdsline(cover, scale, std::string("  Name:        ") + c.name)) << c.args;
    EXPECT_FALSE(Holdsline(cover, scale, "  Name:        other.bin"));
  }
  EXPECT_EQ(Bitmaps(dir.File("out")).size(), 9u);  // no cover beside plain.bmp

  // The scans come in any order; the cover is no page of a file.
  const auto decoded = Cli("decode out/page_0003.bmp out/page-0000-cover.bmp out/page_000[1245].bmp -o restored/");
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(test::Readfile(dir.File("restored/random.bin")), test::Readfile(dir.File("random.bin")));
  const auto coveralone = Cli("decode out/one-0000-cover.bmp -o restored/");
  EXPECT_EQ(coveralone.status, 1);
  EXPECT_NE((coveralone.out + coveralone.err).find("out/one-0000-cover.bmp: "), std::string::npos) << coveralone.out;
  EXPECT_NE(coveralone.err.find("no file found on the pages"), std::string::npos) << coveralone.err;
}

}  // namespace
}  // namespace gs
