// One outcome for the same pages whichever way they are decoded: the command
// line, the job runner on its own, the main loop's queue (the desktop and the
// headless program) and the check of written pages. Pages clean, damaged by
// black bars (ImageMagick), some missing, and a multi-page TIFF.

#include "app/jobrunner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "app/inputqueue.h"
#include "app/mainloop.h"
#include "app/verifywritten.h"
#include "base/settings.h"
#include "common/tempdir.h"
#include "control/jsonreader.h"
#include "control/outcomejson.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "encoder/jobfixture.h"
#include "fileproc/fileproc.h"

namespace gs {
namespace {

namespace fs = std::filesystem;

// The pages, made once: a file of two pages, its second page with a black
// bar across (recovery blocks make it good) and with its foot blacked out
// (they cannot), its first with two broad bars across, and both pages in one
// TIFF.
class Pages {
 public:
  Pages() {
    test::Writefile(dir.File("file.bin"), test::Randombytes(70000, 21));
    Run(std::string(GS_CLI) + " encode " + dir.File("file.bin") + " --compression 0 --dpi 100 --ppi 300 -o " +
        dir.File("p.bmp") + " 2>/dev/null");
    Blackout("p_0002.bmp", "bar.bmp", 1200, 1400);
    Blackout("p_0002.bmp", "foot.bmp", 2000, 2600);
    Blackout("p_0001.bmp", "bar1.bmp", 800, 1400);
    Blackout("bar1.bmp", "bars.bmp", 2000, 2600);
    Run(std::string(GS_CONVERT) + " " + dir.File("p_0001.bmp") + " " + dir.File("p_0002.bmp") + " -compress lzw " +
        dir.File("both.tif"));
  }
  std::string File(const std::string& name) const { return dir.File(name); }
  test::Tempdir dir;

 private:
  static void Run(const std::string& cmd) {
    if (test::Runcommand(cmd).status != 0) throw std::runtime_error("failed: " + cmd);
  }
  // Rows top..bottom of the page black, as a scan with a strip of paper over it.
  void Blackout(const std::string& from, const std::string& to, int top, int bottom) {
    Run(std::string(GS_CONVERT) + " " + dir.File(from) + " -fill black -draw \"rectangle 0," + std::to_string(top) +
        " 3000," + std::to_string(bottom) + "\" -type Grayscale BMP3:" + dir.File(to));
  }
};

const Pages& Thepages() {
  static const Pages pages;
  return pages;
}

// What must agree between the paths, from the outcome's JSON: per page its
// sheet, file, page number, blocks and verdict; per file its blocks and
// missing pages.
std::string Summary(const std::string& json) {
  const char* cursor = json.c_str();
  const std::optional<jv> root = jparse_value(cursor);
  if (!root) return "unparsable: " + json;
  std::string s;
  auto number = [](const jv* v) { return v != nullptr && v->type == JV_NUMBER ? std::to_string(jtrunc(v->num)) : "-"; };
  auto blocks = [&](const jv* b, std::initializer_list<const char*> names) {
    std::string t;
    for (const char* name : names) t += std::string(name) + "=" + number(jget(b, name)) + " ";
    return t;
  };
  for (const jv& p : jget(&*root, "pages")->items) {
    const jv* status = jget(&p, "status");
    const jv* file = jget(&p, "file");
    s += "page sheet=" + number(jget(&p, "sheet")) + " file=" + (file->type == JV_STRING ? file->str : "-") +
         " page=" + number(jget(&p, "page")) + " " +
         blocks(jget(&p, "blocks"), {"read", "corrected", "unreadable", "notfound"}) + "verdict=" +
         (status->items.empty() ? "-" : status->items[0].str) + "\n";
  }
  for (const jv& f : jget(&*root, "files")->items) {
    s += "file " + jget(&f, "name")->str + " " + blocks(jget(&f, "blocks"), {"total", "present", "rebuilt", "missing"});
    s += "missing_pages=";
    for (const jv& m : jget(&f, "missing_pages")->items) s += number(&m) + ",";
    s += "\n";
  }
  return s;
}

std::string Clioutcome(const std::vector<std::string>& pages) {
  const test::Tempdir out;
  std::string cmd = std::string(GS_CLI) + " decode";
  for (const std::string& p : pages) cmd += " " + p;
  const test::t_command r = test::Runcommand(cmd + " --json -o " + out.File("") + " 2>/dev/null");
  return r.out;
}

std::string Runneroutcome(const std::vector<std::string>& pages) {
  t_decoderun run;
  run.Run(pages);
  const std::string json = Outcomejson(true, run.Outcome());
  Closeallfproc();
  return json;
}

// The desktop and the headless program read their pages through the main
// loop's queue; its run keeps every page and file it met, these pages' own
// are taken out.
std::string Mainloopoutcome(const std::vector<std::string>& pages) {
  const std::size_t first = Mainrun().Outcome().pages.size();
  for (const std::string& p : pages) Addfiletoqueue(p.c_str(), QUEUE_DECODE);
  while (Mainloophaswork()) Mainloopturn(false);
  const t_outcome& all = Mainrun().Outcome();
  t_outcome outcome;
  outcome.pages.assign(all.pages.begin() + static_cast<std::ptrdiff_t>(first), all.pages.end());
  std::vector<int> renumbered(all.files.size(), -1);
  for (t_pageoutcome& p : outcome.pages) {
    if (p.file < 0) continue;
    int& to = renumbered[static_cast<std::size_t>(p.file)];
    if (to < 0) {
      outcome.files.push_back(all.files[static_cast<std::size_t>(p.file)]);
      to = static_cast<int>(outcome.files.size()) - 1;
    }
    p.file = to;
  }
  const std::string json = Outcomejson(true, outcome);
  Closeallfproc();
  return json;
}

std::string Verifyoutcome(const std::vector<std::string>& pages) {
  return Outcomejson(true, Verifywritten(pages, Thepages().File("file.bin")).outcome);
}

// Counts that do not add up: a file's present and missing blocks against
// its total, a page that lost blocks of its own and says it lost none.
std::string Faults(const std::string& json) {
  const char* cursor = json.c_str();
  const std::optional<jv> root = jparse_value(cursor);
  if (!root) return "unparsable";
  std::string faults;
  auto n = [](const jv* o, const char* name) { return jtrunc(jget(o, name)->num); };
  for (const jv& f : jget(&*root, "files")->items) {
    const jv* b = jget(&f, "blocks");
    if (n(b, "present") + n(b, "missing") != n(b, "total")) faults += "file blocks do not add up; ";
    if (n(b, "present") != n(&f, "ndata") || n(b, "total") != n(&f, "nblock")) faults += "file blocks differ; ";
  }
  for (const jv& p : jget(&*root, "pages")->items) {
    const jv* b = jget(&p, "blocks");
    const jv* status = jget(&p, "status");
    const bool failed = !status->items.empty() && status->items[0].str.rfind("Unrecoverable", 0) == 0;
    if (failed && n(b, "unreadable") + n(b, "notfound") == 0) faults += "a failed page lost no block; ";
  }
  return faults;
}

// True when some page's count `name` ("notfound=") is above 0.
bool Anyabove0(const std::string& summary, const std::string& name) {
  for (std::size_t at = summary.find(name); at != std::string::npos; at = summary.find(name, at + 1)) {
    const std::size_t digits = at + name.size();
    if (summary[digits] != '0' || std::isdigit(static_cast<unsigned char>(summary[digits + 1]))) return true;
  }
  return false;
}

struct t_case {
  const char* name;
  std::vector<const char*> pages;
  bool complete;
  const char* missingpages;  // as Summary writes them
  bool unreadable;           // some page rejected cells (also cells under a bar)
  bool notfound;             // some page lost blocks its reading never reached
};

const t_case CASES[] = {
    {"clean", {"p_0001.bmp", "p_0002.bmp"}, true, "missing_pages=\n", false, false},
    {"barAcross", {"p_0001.bmp", "bar.bmp"}, true, "missing_pages=\n", true, false},
    {"twoBarsAcross", {"bars.bmp", "p_0002.bmp"}, false, "missing_pages=1,\n", true, false},
    {"footBlackedOut", {"p_0001.bmp", "foot.bmp"}, false, "missing_pages=2,\n", false, true},
    {"firstPageMissing", {"p_0002.bmp"}, false, "missing_pages=1,\n", false, false},
    {"multiPageTiff", {"both.tif"}, true, "missing_pages=\n", false, false},
};

void PrintTo(const t_case& c, std::ostream* os) { *os << c.name; }

class Outcomepaths : public ::testing::TestWithParam<t_case> {};

TEST_P(Outcomepaths, everyPathGivesTheSameOutcome) {
  const t_case& c = GetParam();
  std::vector<std::string> files;
  for (const char* name : c.pages) files.push_back(Thepages().File(name));
  const std::string cli = Clioutcome(files);
  const std::string expected = Summary(cli);
  EXPECT_NE(expected.find(c.missingpages), std::string::npos) << expected;
  EXPECT_EQ(expected.find("present=778 rebuilt") != std::string::npos, c.complete) << expected;
  EXPECT_EQ(Anyabove0(expected, "unreadable="), c.unreadable) << expected;
  EXPECT_EQ(Anyabove0(expected, "notfound="), c.notfound) << expected;
  EXPECT_EQ(Faults(cli), "") << cli;
  const struct {
    const char* name;
    std::function<std::string(const std::vector<std::string>&)> decode;
  } paths[] = {{"runner", Runneroutcome}, {"main loop", Mainloopoutcome}, {"verify", Verifyoutcome}};
  for (const auto& path : paths) {
    Defaultsettings();
    autosave = 0;
    const std::string json = path.decode(files);
    EXPECT_EQ(Summary(json), expected) << "through the " << path.name;
    EXPECT_EQ(Faults(json), "") << "through the " << path.name;
  }
  EXPECT_EQ(procdata.step, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, Outcomepaths, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<t_case>& param) { return std::string(param.param.name); });

// Pages started outside the runner (a dialog, a control command) are
// recorded all the same, each on its own even when the one before was
// stopped from outside.
TEST(Jobrunner, pagesStartedAndStoppedFromOutsideKeepRecordsOfTheirOwn) {
  Defaultsettings();
  autosave = 0;
  const std::size_t first = Mainrun().Outcome().pages.size();
  ASSERT_EQ(Decodebitmap(Thepages().File("p_0001.bmp").c_str()), 0);
  for (int i = 0; i < 3; i++) Mainloopturn(false);
  Stopbitmapdecoding(procdata);
  ASSERT_EQ(Decodebitmap(Thepages().File("p_0002.bmp").c_str()), 0);
  while (Mainloophaswork()) Mainloopturn(false);
  const std::vector<t_pageoutcome>& pages = Mainrun().Outcome().pages;
  ASSERT_EQ(pages.size(), first + 2);
  EXPECT_EQ(pages[first].path, Thepages().File("p_0001.bmp"));
  EXPECT_EQ(pages[first].page, 0);  // stopped before its label was read
  EXPECT_EQ(pages[first + 1].path, Thepages().File("p_0002.bmp"));
  EXPECT_EQ(pages[first + 1].page, 2);
  EXPECT_EQ(pages[first + 1].blocks.read, 432);
  Closeallfproc();
}

}  // namespace
}  // namespace gs
