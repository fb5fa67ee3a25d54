// glyphsafe-cli decode: decodes scanned pages in the order given and saves
// every file whose last block arrives.

#include <getopt.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/jobrunner.h"
#include "app/outcome.h"
#include "app/settingsfile.h"
#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "base/wipe.h"
#include "cli/commonoptions.h"
#include "cli/commands.h"
#include "cli/decodeprogress.h"
#include "cli/folders.h"
#include "cli/outputfolder.h"
#include "cli/stdio.h"
#include "cli/terminal.h"
#include "control/outcomejson.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "fileproc/fileproc.h"
#include "fileproc/restoredfile.h"
#include "fileproc/selectoutfile.h"

namespace gs::cli {
namespace {

struct t_decodeoptions {
  std::vector<std::string> pages;
  std::string output;
  std::string settingsfile;
  std::string passwordfile;
  bool json = false;
  Verbosity verbosity = Verbosity::normal;
  bool fast = false;
  bool overwrite = false;
  bool keeparchive = false;
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: glyphsafe-cli decode PAGE... [OPTIONS]\n"
               "Decodes scanned pages in the order given and restores the files they hold.\n"
               "Pages may come in any order, several files mixed; each file is saved as soon\n"
               "as its last page is read. A PAGE is a BMP, PNG, TIFF, JPEG, PNM or PDF file;\n"
               "every page of a multi-page TIFF or PDF is read, in order. A PAGE of - is read\n"
               "from standard input.\n"
               "\n"
               "  -o DIR|FILE           folder for the restored files, under their stored names\n"
               "                        made safe; or the file name when the pages hold exactly\n"
               "                        one file, - for standard output (default=the current\n"
               "                        folder); DIR/ that does not exist is made, one level\n"
               "      --settings FILE   read the settings from this settings file first\n"
               "      --password-file FILE  take the password of encrypted files from the first\n"
               "                        line of FILE instead of asking on the terminal\n"
               "      --overwrite       replace a file already under a restored file's name\n"
               "                        (default=refuse and keep the file there)\n"
               "      --keep-archive    save a folder kept on paper as its archive, NAME.tar,\n"
               "                        instead of unpacking it into a new folder NAME\n"
               "      --fast            normal-quality recognition instead of best quality\n"
               "                        (default=best quality)\n"
               "      --json            print a machine-readable summary on stdout\n"
               "  -q, --quiet           print errors only\n"
               "  -v, --verbose         also print the blocks read and restored of every file\n"
               "  -h, --help            show this help\n"
               "  -V, --version         print the version\n"
               "\n"
               "Names from paper never make hidden files: a leading '.' becomes '_'. A file\n"
               "there before the run is kept unless --overwrite is given; two files of one run\n"
               "(or of two runs at once) never share a name: the second gets 'NAME (1)'.\n"
               "Prints for every page what the decoder said and which pages are still missing.\n"
               "Exit status: 0 every file started was restored, 1 failed or incomplete,\n"
               "2 usage error.\n");
}

int Usageerror(const char* fmt, const char* arg) { return cli::Usageerror("decode", fmt, arg); }

enum Optionid { OPT_PWFILE = 256, OPT_JSON, OPT_VERSION, OPT_SETTINGS, OPT_FAST, OPT_OVERWRITE, OPT_KEEPARCHIVE };

}  // namespace

std::span<const option> Decodeoptions() {
  static const option longopts[] = {
      {"password-file", required_argument, nullptr, OPT_PWFILE},
      {"settings", required_argument, nullptr, OPT_SETTINGS},
      {"json", no_argument, nullptr, OPT_JSON},
      {"fast", no_argument, nullptr, OPT_FAST},
      {"overwrite", no_argument, nullptr, OPT_OVERWRITE},
      {"keep-archive", no_argument, nullptr, OPT_KEEPARCHIVE},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, 'v'},
      {nullptr, 0, nullptr, 0},
  };
  return std::span<const option>(longopts).first(std::size(longopts) - 1);
}

namespace {

// Returns -1 when parsing succeeded, else the exit code to return at once.
int Parse(int argc, char** argv, t_decodeoptions& o) {
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, ":o:hqvV", Decodeoptions().data(), nullptr)) != -1) {
    if (const int common = Commonoption(c, o.verbosity, Usage); common >= 0) {
      if (common == 0) return 0;
      continue;
    }
    switch (c) {
      case 'o':
        o.output = optarg;
        break;
      case OPT_PWFILE:
        o.passwordfile = optarg;
        break;
      case OPT_SETTINGS:
        o.settingsfile = optarg;
        break;
      case OPT_JSON:
        o.json = true;
        break;
      case OPT_FAST:
        o.fast = true;
        break;
      case OPT_OVERWRITE:
        o.overwrite = true;
        break;
      case OPT_KEEPARCHIVE:
        o.keeparchive = true;
        break;
      case ':':
        return Usageerror("option '%s' needs a value", argv[optind - 1]);
      default:
        return Usageerror("unknown option '%s'", argv[optind - 1]);
    }
  }
  for (int i = optind; i < argc; i++) {
    if (std::strlen(argv[i]) >= PATH_BYTES)
      return Usageerror("the page path '%s' is longer than 259 characters", argv[i]);
    o.pages.emplace_back(argv[i]);
  }
  if (o.pages.empty()) return Usageerror("%s", "no PAGE given");
  if (std::count(o.pages.begin(), o.pages.end(), STDIO_NAME) > 1)
    return Usageerror("%s", "standard input (-) can be read only once");
  if (o.output.size() >= PATH_BYTES - FILENAME_CHARS - 1)
    return Usageerror("the output path '%s' is too long", o.output.c_str());
  return -1;
}

bool Isdirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when something under `path` was made (or changed) after `since`: not
// a file the user had, but one of another decode running at the same time.
// A file stamped on the kernel's coarse clock within a tick after `since`
// counts as the user's: it is then kept, not taken over.
bool Appearedsince(const char* path, const timespec& since) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return false;
  return st.st_ctim.tv_sec > since.tv_sec || (st.st_ctim.tv_sec == since.tv_sec && st.st_ctim.tv_nsec > since.tv_nsec);
}

// Reads the settings the options name; -1 when done, else the exit code.
int Applysettings(const t_decodeoptions& o) {
  if (o.settingsfile.empty()) {
    Defaultsettings();
  } else {
    struct stat st {};
    if (::stat(o.settingsfile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return Usageerror("cannot read the settings file '%s'", o.settingsfile.c_str());
    Loadsettings(o.settingsfile);
  }
  if (o.fast) bestquality = 0;
  autosave = 1;  // every file is saved as soon as it is complete
  gs_auto_outfile[0] = '\0';
  gs_auto_pw_set = 0;
  return -1;
}

// The line printed for a page once its verdict is in.
std::string Pageline(const t_outcome& o, const t_pageoutcome& p) {
  std::string line = Shownpath(p) + ":";
  for (std::size_t k = 0; k < p.status.size(); k++) line += (k == 0 ? " " : "; ") + p.status[k];
  if (p.status.empty()) line += " no result";
  if (p.file < 0) return line;
  const t_fileoutcome& f = o.files[static_cast<std::size_t>(p.file)];
  line += " [" + f.name;
  if (p.page > 0) line += ", page " + std::to_string(p.page);
  if (f.last.npages > 0) line += " of " + std::to_string(f.last.npages);
  line += "]";
  if (p.repeat) {
    line += " already restored";
  } else if (Saved(f)) {
    line += " saved as " + f.saved;
  } else if (f.last.rempages[0] != 0) {
    line += " missing pages: " + Rempagestext(f.last);
  }
  return line;
}

// Where a restored file goes, and whether a file there may be replaced.
struct t_savepolicy {
  const t_decodeoptions& o;
  bool todir;
  timespec runstart;

  int Choose(const t_outcome& done, const char* name, char* out) const {
    std::string path;
    if (todir) {
      path = o.output.empty() ? std::string(name) : o.output + (o.output.back() == '/' ? "" : "/") + name;
    } else {
      if (done.files.size() > 1) {
        std::fprintf(stderr,
                     "glyphsafe-cli decode: the pages hold more than one file: '%s' is not saved as '%s'; "
                     "give -o a folder\n",
                     Printable(name).c_str(), Printable(o.output).c_str());
        return 1;
      }
      path = o.output;
    }
    Copytext(out, PATH_BYTES, path.c_str());
    // A file there before the run is the user's: replaced only when asked.
    // One of this run's own files, or of a decode running beside it, is never
    // replaced: the next free name is taken.
    bool ours = Appearedsince(out, runstart);
    for (const t_fileoutcome& f : done.files) ours = ours || (Saved(f) && f.saved == out);
    Shellhooks().askoutfileexisting =
        ours ? Existingfile::nextfree : o.overwrite ? Existingfile::replace : Existingfile::refuse;
    return 0;
  }
};

// Says why each file that was started is not there; true when all are.
bool Reportfiles(t_outcome& outcome, bool overwrite, const std::map<std::string, std::string>& triedpaths) {
  // Recovery pages are held for their file: only the files themselves count.
  bool ok = std::any_of(outcome.files.begin(), outcome.files.end(), [](const t_fileoutcome& f) { return !f.recoverypages; });
  const bool found = ok;
  for (t_fileoutcome& f : outcome.files) {
    if (Saved(f) || f.recoverypages) continue;
    ok = false;
    if (!overwrite && f.error.find(EXISTS_TEXT) != std::string::npos) f.error += " (--overwrite replaces it)";
    if (const auto tried = triedpaths.find(f.name); tried != triedpaths.end() && tried->second != f.name)
      f.error += " (saving as " + tried->second + ")";
    std::fprintf(stderr, "glyphsafe-cli decode: %s: %s\n", Printable(f.name).c_str(), Printable(f.error).c_str());
  }
  if (!found) std::fprintf(stderr, "glyphsafe-cli decode: no file found on the pages\n");
  return ok;
}

// The output folder made, or the output file's folder checked; -1 when
// done, else the exit code.
int Prepareoutput(const t_decodeoptions& o, bool todir, bool tostdout) {
  std::string placeerror;
  if (todir && !o.output.empty() && Makeoutputfolder(o.output, placeerror) != 0) {
    std::fprintf(stderr, "glyphsafe-cli decode: %s\n", Printable(placeerror).c_str());
    return 1;
  }
  if (!todir && !tostdout && Checkoutputfolder("Unable to create file", o.output, placeerror) != 0) {
    std::fprintf(stderr, "glyphsafe-cli decode: %s\n", Printable(placeerror).c_str());
    return 1;
  }
  return -1;
}

// The pages to read: standard input is read whole first, as a page is read
// by path. -1 when done, else the exit code.
int Readinputs(const t_decodeoptions& o, t_stdinfile& stdinfile, std::vector<std::string>& inputs) {
  inputs = o.pages;
  for (std::string& p : inputs) {
    if (p != STDIO_NAME) continue;
    std::string error;
    if (Readstdin(stdinfile, error) != 0) {
      std::fprintf(stderr, "glyphsafe-cli decode: %s\n", Printable(error).c_str());
      return 1;
    }
    p = stdinfile.path;
  }
  return -1;
}

// The terminal's side of the run: the bar, a line for every page, the
// question for a wrong password.
struct t_decodeterminal {
  const t_decodeoptions& o;
  const t_stdinfile& stdinfile;
  bool fromfile;
  std::FILE* report;  // where the page lines go
  Progressbar progress;
  std::string pagename, bartext;  // the bar names the page's file and follows the job's steps and cells

  // The unnamed file holding standard input is shown as the - it was given as.
  t_pageoutcome Shown(t_pageoutcome p) const {
    if (!stdinfile.path.empty() && p.path == stdinfile.path) p.path = STDIO_NAME;
    return p;
  }
  void Showbar() { progress.Show(Progresstext(pagename, bartext).c_str(), Decodepercent(procdata)); }

  t_decodehooks Hooks() {
    t_decodehooks hooks;
    hooks.progress = [this](const char* text, int) {
      bartext = text;
      Showbar();
    };
    hooks.cancelled = [this] {
      Showbar();
      return false;
    };
    hooks.pagedone = [this](const t_outcome& done, std::size_t page) {
      progress.Clear();
      if (o.verbosity != Verbosity::quiet)
        std::fprintf(report, "%s\n", Printable(Pageline(done, Shown(done.pages[page]))).c_str());
      std::fflush(report);
      // The pages are done in order: the next one is read now.
      const std::size_t next = page + 1;
      pagename = next < done.pages.size() ? Shownpath(Shown(done.pages[next])) : std::string();
      return true;
    };
    // A wrong password typed on the terminal may be typed again.
    hooks.askagain = [this](const t_fileoutcome&) {
      if (fromfile || !::isatty(0)) return false;
      progress.Clear();
      std::fprintf(stderr, "Invalid password, please try again\n");
      return true;
    };
    return hooks;
  }
};

// The password, the save's path and the saving itself, for the run's files.
void Installsaving(const t_decodeoptions& o, t_decodeterminal& term, const t_secret& password,
                   const t_savepolicy& policy, const t_decoderun& run,
                   std::map<std::string, std::string>& triedpaths) {
  t_shellhooks& hooks = Shellhooks();
  hooks.askpassword = [&term, &password](bool confirm, char* out) {
    if (term.fromfile) {
      Copytext(out, PASSWORD_CHARS + 1, password.text.data());
      return 0;
    }
    term.progress.Clear();
    return Askpassword(confirm, std::span<char>(out, PASSWORD_CHARS + 1));
  };
  hooks.askoutfile = [&policy, &run, &triedpaths](const char* name, char* out) {
    const int chosen = policy.Choose(run.Outcome(), name, out);
    if (chosen == 0) triedpaths[name] = out;  // stored name made safe -> the path a save was given
    return chosen;
  };
  if (policy.o.output == STDIO_NAME) {
    hooks.saverestored = Stdoutsaver();
  } else if (!o.keeparchive) {
    hooks.saverestored =
        Foldersaver(policy.todir ? o.output : std::string(), policy.todir ? std::string() : o.output);
  }
}

// Says what became of the files; the exit code.
int Reportrun(const t_decodeoptions& o, const t_decodeterminal& term, t_outcome& outcome,
              const std::map<std::string, std::string>& triedpaths) {
  for (t_pageoutcome& p : outcome.pages) p = term.Shown(std::move(p));
  const bool ok = Reportfiles(outcome, o.overwrite, triedpaths);
  if (o.verbosity == Verbosity::verbose) {
    for (const t_fileoutcome& f : outcome.files)
      std::fprintf(stderr, "%s: %u bytes, %d of %d blocks, %d good, %d bad, %u bytes restored, %d blocks recovered\n",
                   Printable(f.name).c_str(), f.last.origsize, f.last.ndata, f.last.nblock, f.last.goodblocks,
                   f.last.badblocks, f.last.restoredbytes, f.last.recoveredblocks);
  }
  // Standard output may carry the restored file: the summary goes to stderr then.
  if (o.json) std::fprintf(o.output == STDIO_NAME ? stderr : stdout, "%s\n", Outcomejson(ok, outcome).c_str());
  return ok ? 0 : 1;
}

}  // namespace

int Rundecode(int argc, char** argv) {
  // Page images are large and two are held at once: each gets pages of its
  // own from the system and gives them back when released, instead of the
  // heap keeping them (as it learns to for buffers freed once).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  timespec runstart{};
  // Read precisely: a file the user wrote before the run is stamped before
  // it, whether the kernel stamped it on its coarse clock or finely.
  ::clock_gettime(CLOCK_REALTIME, &runstart);
  t_decodeoptions o;
  if (const int code = Parse(argc, argv, o); code >= 0) return code;
  if (const int code = Applysettings(o); code >= 0) return code;

  const bool tostdout = o.output == STDIO_NAME;
  const bool todir = !tostdout && (o.output.empty() || o.output.back() == '/' || Isdirectory(o.output));
  if (const int code = Prepareoutput(o, todir, tostdout); code >= 0) return code;
  t_stdinfile stdinfile;
  std::vector<std::string> inputs;
  if (const int code = Readinputs(o, stdinfile, inputs); code >= 0) return code;

  t_secret filepassword;
  const bool fromfile = !o.passwordfile.empty();
  if (fromfile) {
    std::string error;
    if (Readpasswordfile(o.passwordfile, filepassword.text, error) != 0) {
      std::fprintf(stderr, "glyphsafe-cli decode: %s\n", Printable(error).c_str());
      return 1;
    }
  }

  // Standard output may carry the restored file: reports go to stderr then.
  t_decodeterminal term{o, stdinfile, fromfile, o.json || tostdout ? stderr : stdout, {}, {}, {}};
  if (o.verbosity == Verbosity::quiet) term.progress.Silence();
  term.pagename = o.pages.empty() ? std::string() : o.pages[0];
  t_decoderun run(term.Hooks());
  const t_savepolicy policy{o, todir, runstart};
  std::map<std::string, std::string> triedpaths;
  Installsaving(o, term, filepassword, policy, run, triedpaths);

  run.Run(inputs);
  term.progress.Clear();
  Shellhooks() = t_shellhooks{};
  Freeprocdata(procdata);

  const int code = Reportrun(o, term, run.Outcome(), triedpaths);
  Closeallfproc();
  Wipepassword();
  return code;
}

}  // namespace gs::cli
