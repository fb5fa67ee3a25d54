// glyphsafe-cli encode: runs the encoding job to completion on bitmap output.

#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/jobrunner.h"
#include "app/settingsfile.h"
#include "app/verifywritten.h"
#include "base/jsonstring.h"
#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "base/wipe.h"
#include "cli/commonoptions.h"
#include "cli/commands.h"
#include "cli/folders.h"
#include "cli/outputfolder.h"
#include "cli/outputnames.h"
#include "cli/raster.h"
#include "cli/stdio.h"
#include "cli/terminal.h"
#include "encoder/pagesetup.h"
#include "encoder/phonepreset.h"
#include "encoder/printdata.h"

namespace gs::cli {
namespace {

// Filled by Parse. An empty string or an unset optional means that the option was not given;
// Readinput may still fill in `name` for a folder.
struct t_encodeoptions {
  std::string input;
  std::string output;
  std::string settingsfile;
  std::string passwordfile;
  // Empty selects bitmap pages; anything else, "-" included, selects the PDF.
  std::string pdf;
  std::optional<int> ppi;
  // Optional, because 0 is a real value for some of them: --recovery-pages 0 must differ from
  // leaving the option out, which keeps the value of the settings.
  std::optional<int> dpi, dotpercent, compression, redundancy, recoverypages;
  bool border = false;
  bool forphone = false;
  bool encrypt = false;
  bool json = false;
  Verbosity verbosity = Verbosity::normal;
  bool verify = false;
  bool nocover = false;
  bool cover = false;  // the cover sheet as a bitmap page too
  bool printformat = false;
  bool overwrite = false;
  std::string name;  // the stored name, in place of the input's
};

// Written from a signal handler, so it has to be a volatile sig_atomic_t. The job's cancelled hook
// polls it, and Runencode looks at it once more before verifying.
volatile sig_atomic_t interrupted = 0;
extern "C" void Oninterrupt(int) { interrupted = 1; }

void Usage(std::FILE* out) {
  // The text is itself the format string, so a literal percent sign has to be written as %%.
  std::fprintf(out,
               "Usage: glyphsafe-cli encode FILE [OPTIONS]\n"
               "Encodes FILE into 8-bit grey bitmap pages of printed dots.\n"
               "Starts from the default settings, not from the desktop program's settings file.\n"
               "\n"
               "  FILE                  the file to encode; - reads standard input (needs --name);\n"
               "                        a folder is kept as one archive, NAME.tar, with its\n"
               "                        names, times and modes, which decode unpacks again\n"
               "  -o PATH               output file name pattern; pages of a file of several\n"
               "                        pages get _0001, _0002 ... before the extension; an\n"
               "                        existing folder receives NAME.bmp after FILE's base name\n"
               "                        (default=NAME.bmp in the current folder)\n"
               "      --pdf OUT.pdf     write all pages into one PDF instead (- for standard\n"
               "                        output, messages on stderr), one sheet of the\n"
               "                        page set-up's paper (A4 without a printer) per page,\n"
               "                        each image lossless at its exact pixel size\n"
               "      --no-cover        leave out the cover sheet, the first sheet of the PDF\n"
               "                        that says in plain text what the pages are and how to\n"
               "                        restore them (default=with the cover sheet)\n"
               "      --cover           also write the cover sheet as a bitmap page of its own,\n"
               "                        NAME-0000-cover.bmp, before the pages (default=off for\n"
               "                        bitmap pages)\n"
               "      --print-format    with --pdf: end the PDF with the description of the\n"
               "                        page format, to be filed with the pages\n"
               "      --ppi N           resolution the pages are made for, in pixels per inch,\n"
               "                        50..2400 (alias --printer-dpi; default=the printer's\n"
               "                        best, 600 without a printer)\n"
               "      --name NAME       the file name the pages carry (default=FILE's own)\n"
               "      --settings FILE   read the settings from this settings file first\n"
               "      --dpi N           dot raster in dots per inch, 10..1200 (default=200)\n"
               "      --dot-percent N   dot size in percent of the dot pitch, 10..100 (default=70)\n"
               "      --for-phone       dots that one phone photo of the whole sheet reads back:\n"
               "                        a raster of at most 120 at 70%% (about 57 KB per A4 page\n"
               "                        at 600 ppi, 38 KB at 300 ppi); --dpi and --dot-percent\n"
               "                        still apply\n"
               "      --compression N   bzip2 level 1..9, 0 = none (default=9)\n"
               "      --redundancy N    data blocks per recovery block, 2..10 (default=5)\n"
               "      --recovery-pages N  recovery pages per 10 data pages, 0..10, rounded up;\n"
               "                        any N pages of the file and its recovery pages may be\n"
               "                        lost per 10 (default=1 for files of 3 pages or more,\n"
               "                        0 for shorter ones)\n"
               "      --border          draw a border around the page (default=off)\n"
               "      --encrypt         encrypt the data with a password, asked twice on the\n"
               "                        terminal (default=off)\n"
               "      --password-file FILE  with --encrypt: take the password from the first\n"
               "                        line of FILE instead of asking\n"
               "      --verify          decode what was written and check that it restores\n"
               "                        FILE byte for byte; exit 1 when it does not\n"
               "      --overwrite       replace a regular file already under a page's or the\n"
               "                        PDF's name (default=refuse and keep it)\n"
               "      --json            print a machine-readable summary on stdout\n"
               "  -q, --quiet           print errors only\n"
               "  -v, --verbose         also print the raster used\n"
               "  -h, --help            show this help\n"
               "  -V, --version         print the version\n"
               "\n"
               "Prints the files written (the pages, or the PDF), one path a line.\n"
               "Exit status: 0 ok, 1 failed, 2 usage error.\n");
}

// The cli:: qualifier is needed: inside this namespace the plain name finds this two-argument
// function, which hides the shared one.
int Usageerror(const char* fmt, const char* arg) { return cli::Usageerror("encode", fmt, arg); }

// Accepts the text only when all of it is one decimal number within low..high, both ends included.
// For 10..1200, "200" gives 200, while "200x", "9" and an empty text give nullopt.
std::optional<int> Parsenumber(const char* text, int low, int high) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The range is checked while the value is still a long, so the cast below cannot cut anything
  // off.
  if (errno != 0 || *end != '\0' || v < low || v > high) return std::nullopt;
  return static_cast<int>(v);
}

// The ids start at 256, above every character code, so that none can be mistaken for a short
// option such as 'o' or 'q' in Parse's switch.
enum Optionid {
  OPT_DPI = 256,
  OPT_DOT,
  OPT_COMPRESSION,
  OPT_REDUNDANCY,
  OPT_BORDER,
  OPT_ENCRYPT,
  OPT_PWFILE,
  OPT_JSON,
  OPT_VERSION,
  OPT_SETTINGS,
  OPT_PDF,
  OPT_PPI,
  OPT_VERIFY,
  OPT_RECOVERYPAGES,
  OPT_NOCOVER,
  OPT_COVER,
  OPT_PRINTFORMAT,
  OPT_OVERWRITE,
  OPT_NAME,
  OPT_FORPHONE
};

}  // namespace

// The one table of long options, used by Parse. It is static so that the span stays valid after
// the return. Two names may share an id, as --ppi and --printer-dpi do.
std::span<const option> Encodeoptions() {
  static const option longopts[] = {
      {"dpi", required_argument, nullptr, OPT_DPI},
      {"dot-percent", required_argument, nullptr, OPT_DOT},
      {"for-phone", no_argument, nullptr, OPT_FORPHONE},
      {"compression", required_argument, nullptr, OPT_COMPRESSION},
      {"redundancy", required_argument, nullptr, OPT_REDUNDANCY},
      {"border", no_argument, nullptr, OPT_BORDER},
      {"encrypt", no_argument, nullptr, OPT_ENCRYPT},
      {"password-file", required_argument, nullptr, OPT_PWFILE},
      {"settings", required_argument, nullptr, OPT_SETTINGS},
      {"pdf", required_argument, nullptr, OPT_PDF},
      {"ppi", required_argument, nullptr, OPT_PPI},
      {"printer-dpi", required_argument, nullptr, OPT_PPI},
      {"json", no_argument, nullptr, OPT_JSON},
      {"verify", no_argument, nullptr, OPT_VERIFY},
      {"recovery-pages", required_argument, nullptr, OPT_RECOVERYPAGES},
      {"no-cover", no_argument, nullptr, OPT_NOCOVER},
      {"cover", no_argument, nullptr, OPT_COVER},
      {"print-format", no_argument, nullptr, OPT_PRINTFORMAT},
      {"overwrite", no_argument, nullptr, OPT_OVERWRITE},
      {"name", required_argument, nullptr, OPT_NAME},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, 'v'},
      {nullptr, 0, nullptr, 0},
  };
  // The span leaves out the all-zero end entry, so a loop over it meets real options alone. The
  // entry still follows in the array, where getopt_long needs it when Parse hands over data().
  return std::span<const option>(longopts).first(std::size(longopts) - 1);
}

namespace {

// Returns -1 when parsing succeeded, else the exit code to return at once.
int Parse(int argc, char** argv, t_encodeoptions& o) {
  // One numeric option: its id, the name for messages, the inclusive limits and the field of `o`
  // that receives the value.
  struct t_range {
    int id;
    const char* name;
    int low, high;
    std::optional<int>* value;
  };
  // A new numeric option needs a row here and one in Encodeoptions; the default case of the switch
  // below then handles it without a case of its own.
  const t_range ranges[] = {
      {OPT_DPI, "--dpi", 10, 1200, &o.dpi},
      {OPT_DOT, "--dot-percent", 10, 100, &o.dotpercent},
      {OPT_COMPRESSION, "--compression", 0, 9, &o.compression},
      {OPT_REDUNDANCY, "--redundancy", 2, 10, &o.redundancy},
      {OPT_RECOVERYPAGES, "--recovery-pages", 0, 10, &o.recoverypages},
      {OPT_PPI, "--ppi", 50, 2400, &o.ppi},
  };
  // With opterr at 0 getopt prints nothing itself, so the messages below are the only ones.
  // Setting optind to 1 starts the scan at the first argument after the command's name.
  opterr = 0;
  optind = 1;
  int c;
  // The leading ':' in the short options makes getopt return ':' for a missing value and '?' for
  // an unknown option, which lets the two get different messages.
  while ((c = getopt_long(argc, argv, ":o:hqvV", Encodeoptions().data(), nullptr)) != -1) {
    // A negative result means that the option is not a common one and goes on to the switch. 0
    // ends the command at once with exit code 0, and a positive result means that the option is
    // dealt with.
    if (const int common = Commonoption(c, o.verbosity, Usage); common >= 0) {
      if (common == 0) return 0;
      continue;
    }
    switch (c) {
      case 'o':
        o.output = optarg;
        break;
      case OPT_FORPHONE:
        o.forphone = true;
        break;
      case OPT_BORDER:
        o.border = true;
        break;
      case OPT_NOCOVER:
        o.nocover = true;
        break;
      case OPT_COVER:
        o.cover = true;
        break;
      case OPT_PRINTFORMAT:
        o.printformat = true;
        break;
      case OPT_ENCRYPT:
        o.encrypt = true;
        break;
      case OPT_PWFILE:
        o.passwordfile = optarg;
        break;
      case OPT_SETTINGS:
        o.settingsfile = optarg;
        break;
      case OPT_PDF:
        o.pdf = optarg;
        // An empty name would later read as "no --pdf given" and silently produce bitmap pages.
        if (o.pdf.empty()) return Usageerror("%s", "--pdf needs a file name");
        break;
      case OPT_JSON:
        o.json = true;
        break;
      case OPT_VERIFY:
        o.verify = true;
        break;
      case OPT_OVERWRITE:
        o.overwrite = true;
        break;
      case OPT_NAME:
        o.name = optarg;
        // The stored name has to be one plain path component, so separators and the two folder
        // names are refused along with an empty name.
        if (o.name.empty() || o.name.find('/') != std::string::npos || o.name == "." || o.name == "..")
          return Usageerror("--name takes a file name without '/', not '%s'", optarg);
        break;
      case ':':
        return Usageerror("option '%s' needs a value", argv[optind - 1]);
      case '?':
        return Usageerror("unknown option '%s'", argv[optind - 1]);
      default:
        // What reaches this point is a numeric option; its row gives the limits and the place for
        // the value.
        for (const auto& r : ranges) {
          if (r.id != c) continue;
          *r.value = Parsenumber(optarg, r.low, r.high);
          // The message needs the name, both limits and the text given, more than the single
          // argument Usageerror takes, so it is printed here with the usage exit code 2.
          if (!*r.value) {
            std::fprintf(stderr, "glyphsafe-cli encode: %s takes a whole number from %d to %d, not '%s'\n", r.name,
                         r.low, r.high, Printable(optarg).c_str());
            std::fprintf(stderr, "Try 'glyphsafe-cli encode --help'.\n");
            return 2;
          }
        }
    }
  }
  // By default getopt_long moves operands behind the options, so FILE may stand before or after
  // them; whatever starts at optind is an operand.
  if (optind >= argc) return Usageerror("%s", "no input FILE given");
  if (argc - optind > 1) return Usageerror("only one input FILE, not also '%s'", argv[optind + 1]);
  o.input = argv[optind];
  // Combinations are checked after the loop, when all options are known, so the order in which
  // they were typed makes no difference.
  if (!o.passwordfile.empty() && !o.encrypt) return Usageerror("%s", "--password-file needs --encrypt");
  if (!o.pdf.empty() && !o.output.empty()) return Usageerror("%s", "-o and --pdf cannot be used together");
  if (o.cover && o.nocover) return Usageerror("%s", "--cover and --no-cover cannot be used together");
  if (o.printformat && o.pdf.empty()) return Usageerror("%s", "--print-format needs --pdf");
  if (o.output == STDIO_NAME) return Usageerror("%s", "bitmap pages cannot go to standard output: use --pdf -");
  // Verification reads the written files again by their paths, which a stream already sent to
  // standard output does not allow.
  if (o.pdf == STDIO_NAME && o.verify) return Usageerror("%s", "--verify cannot read back a PDF on standard output");
  // Standard input has no file name from which the stored name and the output pattern could be
  // made.
  if (o.input == STDIO_NAME && o.name.empty()) return Usageerror("%s", "standard input needs --name NAME");
  return -1;
}

std::string Jsonsummary(const t_encodeoptions& o, const t_printdata& pd, bool ok, const std::string& error,
                        const std::vector<std::string>& files, int npages,
                        const std::optional<t_verifyresult>& verified) {
  // The object is put together by hand: numbers and booleans are appended as they are, while paths
  // and messages go through Appendjsonstring, which supplies the quotes.
  std::string j = "{\"ok\":";
  j += ok ? "true" : "false";
  j += ",\"input\":";
  Appendjsonstring(j, o.input);
  if (!ok) {
    j += ",\"error\":";
    Appendjsonstring(j, error);
    j += ",\"partial\":";
    // True when files were listed but the job did not finish. With nothing written, or with a
    // finished job whose verification failed, it is false.
    j += files.empty() || pd.finished != 0 ? "false" : "true";
  }
  j += ",\"origsize\":" + std::to_string(pd.origsize);
  // With recovery pages active the size is taken from the recovery data, otherwise from the
  // aligned size of the job itself.
  j += ",\"datasize\":" + std::to_string(pd.recovery.active != 0 ? pd.recovery.datasize : pd.alignedsize);
  j += ",\"compressed\":";
  j += pd.compression != 0 ? "true" : "false";
  j += ",\"encrypted\":";
  j += pd.encryption != 0 ? "true" : "false";
  j += ",\"pages\":" + std::to_string(npages);
  // The key is present only when a verification ran, so a reader can tell "not checked" from
  // "checked and failed".
  if (verified) {
    j += ",\"verify\":";
    j += verified->restored ? "true" : "false";
  }
  j += ",\"files\":[";
  for (std::size_t i = 0; i < files.size(); i++) {
    if (i > 0) j += ',';
    Appendjsonstring(j, files[i]);
  }
  j += "]";
  // The raster's members join the same object, hence the comma; without a raster nothing is added.
  if (const auto raster = Rasterof(pd)) j += "," + Rasterjson(*raster);
  j += "}";
  return j;
}

// Reads the settings and the options that change them; -1 when done, else
// the exit code.
int Applysettings(const t_encodeoptions& o) {
  // Order matters in this function: first the base settings, then the options that override them,
  // then the print set-up, and last the values that depend on the resolution.
  if (o.settingsfile.empty()) {
    Defaultsettings();
  } else {
    struct stat st {};
    // A file named by the user has to be there and be a regular file; falling back to the defaults
    // would hide a mistyped path.
    if (::stat(o.settingsfile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return Usageerror("cannot read the settings file '%s'", o.settingsfile.c_str());
    }
    Loadsettings(o.settingsfile);
  }
  // Only options that were given are copied, so a settings file keeps its say over the rest.
  if (o.dpi) dpi = *o.dpi;
  if (o.dotpercent) dotpercent = *o.dotpercent;
  if (o.compression) compression = *o.compression;
  if (o.redundancy) redundancy = *o.redundancy;
  if (o.recoverypages) recoverypages = *o.recoverypages;
  // These two options can switch a setting on but not off: one that the settings file has already
  // turned on stays on.
  if (o.border) printborder = 1;
  if (o.encrypt) encryption = 1;
  Initializeprintsettings();
  // Set after Initializeprintsettings, so that --ppi stands whatever resolution that call leaves
  // behind.
  if (o.ppi) resx = resy = *o.ppi;
  // Phonedpi works from resx, so this has to follow --ppi. An explicit value wins over the preset
  // one by one: --for-phone --dpi 100 keeps the raster at 100 and still takes the preset's dot
  // size.
  if (o.forphone && !o.dpi) dpi = Phonedpi(resx);
  if (o.forphone && !o.dotpercent) dotpercent = PHONE_DOTPERCENT;
  return -1;
}

// Installs the terminal's status line and password prompt for the job. The
// password typed for the job also decrypts the pages for --verify.
void Installhooks(const t_encodeoptions& o, Progressbar& progress, t_secret& password, bool& haspassword) {
  // Both hooks hold references to the caller's variables, so Runencode has to remove them before
  // it returns.
  t_shellhooks& hooks = Shellhooks();
  hooks.showstatus = [&progress](const char* text, int percent) {
    if (percent < 0 || text[0] == '\0') return;  // errors are printed once the job has ended
    // Pages report no percentage of their own: the bar counts them.
    const int npages = Pagecount(printdata);
    // Step 7 writes the pages: with page at 3 of 8 the bar shows 3 * 100 / 8 = 37. The test for
    // npages keeps the division from a zero count.
    if (printdata.step == 7 && npages > 0) percent = printdata.page * 100 / npages;
    progress.Show(text, percent);
  };
  hooks.askpassword = [&o, &progress, &password, &haspassword](bool confirm, char* out) {
    // The caller's buffer must hold PASSWORD_CHARS characters and the terminating null.
    std::span<char> dest(out, PASSWORD_CHARS + 1);
    // True from the start with --password-file, or after a password was typed for --verify. The
    // terminal is then not asked, and `confirm` has no effect.
    if (haspassword) {
      Copytext(out, PASSWORD_CHARS + 1, password.text.data());
      return 0;
    }
    // The bar is taken off the terminal first, so that the prompt does not land on its line.
    progress.Clear();
    const int result = Askpassword(confirm, dest);
    // A cancelled or failed prompt is not remembered, and without --verify no copy is kept here,
    // since nothing will ask for the password again.
    if (result == 0 && o.verify) {
      Copytext(password.text.data(), password.text.size(), out);
      haspassword = true;
    }
    return result;
  };
}

// What the run came to, for the summary and the exit code.
struct t_encoderesult {
  bool ok = false;
  // Kept apart from `ok`: after a failed verification everything is written and yet the run has
  // failed.
  bool written = false;
  std::string error;
  std::optional<t_verifyresult> verified;
};

// Combines the job's end and the verification into one verdict. A failed verification is reported
// first, because the job itself then succeeded and its last status would not explain the failure.
t_encoderesult Judge(const t_encodeoutcome& job, std::optional<t_verifyresult> verified) {
  t_encoderesult r;
  r.written = job.written;
  r.verified = std::move(verified);
  r.ok = job.written && (!r.verified || r.verified->restored);
  if (r.verified && !r.verified->restored) {
    r.error = "verify failed: " + r.verified->reason;
  } else if (!r.ok) {
    if (job.stopped) {
      r.error = "Stopped";
    } else {
      // The last status text is the job's own error message. When there is none, the job ended
      // without an error, which is taken to mean that the password prompt was given up.
      const t_laststatus last = Getlaststatus();
      r.error = last.text.empty() ? "Cancelled: no password given" : last.text;
    }
  }
  return r;
}

// Prints the files written (or the summary) and what became of the job.
int Report(const t_encodeoptions& o, const t_printdata& pd, t_encoderesult r) {
  // `r` is taken by value because a hint may be appended to its error below. The listing or
  // summary comes first, then the error or the closing messages.
  const int npages = Pagecount(pd);
  const std::vector<std::string>& files = pd.pagefiles;
  // Standard output may carry the PDF: listings go to stderr then.
  std::FILE* listing = o.pdf == STDIO_NAME ? stderr : stdout;
  if (const auto raster = Rasterof(pd); raster && o.verbosity != Verbosity::quiet) {
    // The warning compares the raster used with the one asked for, so it needs an explicit --dpi.
    // When it is printed, the verbose raster line is left out.
    if (const auto warning = o.dpi ? Rasterwarning(*o.dpi, *raster) : std::nullopt) {
      std::fprintf(stderr, "glyphsafe-cli encode: warning: %s\n", warning->c_str());
    } else if (o.verbosity == Verbosity::verbose) {
      std::fprintf(stderr, "%s: %s\n", Printable(o.input).c_str(), Rastertext(*raster).c_str());
    }
  }
  if (o.json) {
    // Printed under --quiet as well: asking for the summary outranks silence.
    std::fprintf(listing, "%s\n", Jsonsummary(o, pd, r.ok, r.error, files, npages, r.verified).c_str());
  } else if (o.verbosity != Verbosity::quiet) {
    // One path a line: a name with a line break or an escape must not break
    // that, nor drive the terminal; --json gives the exact names.
    for (const auto& f : files) std::fprintf(listing, "%s\n", Printable(f).c_str());
  }
  // Standard output may be buffered while stderr is not; flushing here keeps the listing ahead of
  // the messages when both go to the same place.
  std::fflush(listing);
  if (!r.ok) {
    // The hint depends on the wording of the error text: if the message for an existing file
    // changes, this search has to change with it.
    if (!o.overwrite && r.error.find(" already exists") != std::string::npos) r.error += " (--overwrite replaces it)";
    std::fprintf(stderr, "glyphsafe-cli encode: %s: %s\n", Printable(o.input).c_str(), Printable(r.error).c_str());
    // A failed verification also arrives here, but with `written` true, so complete output is not
    // called partial.
    if (!files.empty() && !r.written) {
      std::fprintf(stderr, "glyphsafe-cli encode: partly written: %zu of %d pages\n", files.size(), npages);
    }
    return 1;
  }
  // Errors were printed above whatever the verbosity; from here on there is only good news, which
  // --quiet leaves out.
  if (o.verbosity == Verbosity::quiet) return 0;
  if (r.verified) std::fprintf(stderr, "%s: verified: the pages restore it byte for byte\n", Printable(o.input).c_str());
  if (!o.pdf.empty()) {
    // The list holds files, not pages, so for a PDF the count comes from Pagecount; for bitmaps
    // the files themselves are counted.
    std::fprintf(stderr, "%s: %d page%s written into %s\n", Printable(o.input).c_str(), npages, npages == 1 ? "" : "s",
                 Printable(o.pdf).c_str());
  } else {
    std::fprintf(stderr, "%s: %d page%s written\n", Printable(o.input).c_str(), static_cast<int>(files.size()),
                 files.size() == 1 ? "" : "s");
  }
  return 0;
}

// The output folder made, or the pages' folder checked; -1 when done, else
// the exit code.
int Prepareoutput(const t_encodeoptions& o, const std::string& pattern) {
  std::string placeerror;
  // A trailing '/' asks for a folder, which has to be made before the check below looks at the
  // folder of the pattern. Without the slash nothing is created here.
  if (!o.output.empty() && o.output.back() == '/' && Makeoutputfolder(o.output, placeerror) != 0) {
    std::fprintf(stderr, "glyphsafe-cli encode: %s\n", Printable(placeerror).c_str());
    return 1;
  }
  // A PDF on standard output has no folder to check. The first text given becomes the start of the
  // error message and names the kind of file.
  if (o.pdf != STDIO_NAME &&
      Checkoutputfolder(o.pdf.empty() ? "Unable to create bitmap file" : "Unable to create PDF file", pattern,
                        placeerror) != 0) {
    std::fprintf(stderr, "glyphsafe-cli encode: %s\n", Printable(placeerror).c_str());
    return 1;
  }
  return -1;
}

// Standard input, or a folder packed into one archive, is read from an
// unnamed file in memory: `inputpath` is what the job reads. -1 when done,
// else the exit code.
int Readinput(t_encodeoptions& o, t_stdinfile& packed, std::string& inputpath) {
  // An ordinary file is read under its own path. In the other two cases the path belongs to
  // `packed`, so the caller has to keep that object alive for as long as the path is used.
  inputpath = o.input;
  std::string error;
  if (o.input == STDIO_NAME) {
    if (Readstdin(packed, error) != 0) {
      std::fprintf(stderr, "glyphsafe-cli encode: %s\n", Printable(error).c_str());
      return 1;
    }
    inputpath = packed.path;
  } else if (struct stat st {}; ::stat(o.input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string storedname;
    if (Packinput(o.input, packed, storedname, error) != 0) {
      std::fprintf(stderr, "glyphsafe-cli encode: %s\n", Printable(error).c_str());
      return 1;
    }
    inputpath = packed.path;
    // An explicit --name wins over the archive's name. Runjob later copies whichever it is into
    // the job.
    if (o.name.empty()) o.name = storedname;
  }
  return -1;
}

// While one lives, an interrupt or a termination sets `interrupted` instead
// of ending the program, so that the job stops and says what it wrote.
class t_interruptscope {
 public:
  t_interruptscope() {
    // Zeroed, so no flags are set: without SA_RESTART a blocking call that a signal breaks into
    // can return with EINTR instead of carrying on unaware of it.
    struct sigaction sa {};
    sa.sa_handler = Oninterrupt;
    // The previous actions are saved here for the destructor to put back.
    sigaction(SIGINT, &sa, &oldint_);
    sigaction(SIGTERM, &sa, &oldterm_);
  }
  ~t_interruptscope() {
    sigaction(SIGINT, &oldint_, nullptr);
    sigaction(SIGTERM, &oldterm_, nullptr);
  }
  // A copy would restore the old signal actions a second time, perhaps while the first object is
  // still in use.
  t_interruptscope(const t_interruptscope&) = delete;
  t_interruptscope& operator=(const t_interruptscope&) = delete;

 private:
  struct sigaction oldint_ {};
  struct sigaction oldterm_ {};
};

// Starts the job on `inputpath` and runs it to its end; an interrupt stops it.
t_encodeoutcome Runjob(const t_encodeoptions& o, const std::string& inputpath, const std::string& pattern,
                       Progressbar& progress) {
  if (o.pdf.empty()) {
    Printfile(inputpath.c_str(), pattern.c_str());
  } else {
    Printfiletopdf(inputpath.c_str(), pattern.c_str());
  }
  // These fields are set between the call that starts the job and Runencodejob, so they are in
  // place before it runs. The PDF cover is on unless refused, the bitmap cover off unless asked
  // for, hence two flags.
  printdata.cover = o.nocover ? 0 : 1;
  printdata.bitmapcover = o.cover ? 1 : 0;
  printdata.printformat = o.printformat ? 1 : 0;
  printdata.overwrite = o.overwrite ? 1 : 0;
  // The pattern is just "-" in this case; the descriptor tells the job where the PDF goes.
  if (o.pdf == STDIO_NAME) printdata.pdffd = STDOUT_FILENO;
  // Copied with the size of the fixed field as its limit. Without a name the field keeps what the
  // start of the job put there.
  if (!o.name.empty()) Copytext(printdata.storedname, sizeof printdata.storedname, o.name.c_str());
  t_encodehooks jobhooks;
  // Needs no capture, as the flag is a global that the signal handler sets.
  jobhooks.cancelled = [] { return interrupted != 0; };
  jobhooks.warning = [&progress](const char* text) {
    progress.Clear();
    std::fprintf(stderr, "glyphsafe-cli encode: %s\n", text);
  };
  return Runencodejob(printdata, jobhooks);
}

}  // namespace

// Each stage returns a negative code to go on or an exit code to stop. Options and settings come
// first, then the output place, so that a bad folder is reported before input is read or a
// password asked for. The job and its verification then run with the hooks installed, and Judge
// and Report turn the result into messages and the exit code.
int Runencode(int argc, char** argv) {
  t_encodeoptions o;
  if (const int code = Parse(argc, argv, o); code >= 0) return code;
  if (const int code = Applysettings(o); code >= 0) return code;

  // Worked out before Readinput, so for a folder the output name comes from the folder's path or
  // --name, not from the archive name that Readinput may store in `o.name`.
  const std::string pattern = o.pdf.empty() ? Outputpattern(o.name.empty() ? o.input : o.name, o.output) : o.pdf;
  // One of the PATH_BYTES is for the terminating null, so a path of exactly that length is already
  // too long.
  if (o.input.size() >= PATH_BYTES) return Usageerror("the input path is longer than %s characters", "259");
  if (pattern.size() >= PATH_BYTES) return Usageerror("the output path is longer than %s characters", "259");
  if (const int code = Prepareoutput(o, pattern); code >= 0) return code;
  // Declared at this level because the job and the verification both read `inputpath`, which may
  // name the file held here.
  t_stdinfile packed;
  std::string inputpath;
  if (const int code = Readinput(o, packed, inputpath); code >= 0) return code;

  // Password from the file, read once before the job starts; wiped on exit.
  t_secret filepassword;
  // Read before the job starts, so an unreadable password file ends the run before any page is
  // written.
  if (encryption != 0 && !o.passwordfile.empty()) {
    std::string error;
    if (Readpasswordfile(o.passwordfile, filepassword.text, error) != 0) {
      std::fprintf(stderr, "glyphsafe-cli encode: %s\n", Printable(error).c_str());
      return 1;
    }
  }

  Progressbar progress;
  if (o.verbosity == Verbosity::quiet) progress.Silence();
  // With a password file the hook answers from `filepassword` at once; otherwise the same object
  // receives the typed password when --verify needs it.
  bool haspassword = !o.passwordfile.empty();
  Installhooks(o, progress, filepassword, haspassword);
  Statusline().exists = true;
  // Judge reads the last status once the job has ended, so a text left from before must not be
  // taken for this job's error.
  Clearlaststatus();
  t_encodeoutcome job;
  std::optional<t_verifyresult> verified;
  {
    // The block limits how long signals are caught: after it, Ctrl-C again does what it did before
    // the job.
    const t_interruptscope interrupts;
    job = Runjob(o, inputpath, pattern, progress);
    // Runs while the password hook is still installed, since decoding encrypted pages asks for the
    // password too. The comparison is with `inputpath`, which for a folder is the packed archive.
    if (job.written && o.verify && !interrupted) verified = Verifywritten(printdata.pagefiles, inputpath);
    progress.Clear();
  }
  // The hooks refer to local variables of this function and must not outlive them.
  Shellhooks().showstatus = nullptr;
  Shellhooks().askpassword = nullptr;
  Statusline().exists = false;
  // Comes after the verification, the last step that can need the password.
  Wipepassword();
  return Report(o, printdata, Judge(job, std::move(verified)));
}

}  // namespace gs::cli
