// glyphsafe-cli decode: decodes scanned pages in the order given and saves
// every file whose last block arrives.

#include <getopt.h>
#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/settingsfile.h"
#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "base/wipe.h"
#include "cli/commands.h"
#include "cli/jsontext.h"
#include "cli/terminal.h"
#include "decoder/bitmapinput.h"
#include "decoder/pageahead.h"
#include "decoder/procdata.h"
#include "decoder/scanahead.h"
#include "decoder/scanpages.h"
#include "fileproc/fileproc.h"
#include "fileproc/restoredfile.h"
#include "fileproc/saverestored.h"
#include "fileproc/selectoutfile.h"

namespace gs::cli {
namespace {

constexpr int PASSWORD_TRIES = 3;

struct t_decodeoptions {
  std::vector<std::string> pages;
  std::string output;
  std::string settingsfile;
  std::string passwordfile;
  bool json = false;
  bool fast = false;
  bool overwrite = false;
};

// One file met among the pages, followed across its slot's life.
struct t_clifile {
  std::string name;  // the stored name made safe
  int slot = -1;
  bool open = true;  // still in its slot
  t_fproc last;      // the slot as last reported, buffers left out
  int openmode = 0;  // mode when the slot opened (decryption clears a bit)
  std::string saved;
  std::string error;
};

struct t_clipage {
  std::string path;
  std::vector<std::string> status;  // what the status channel said, in order
  int file = -1;                    // index into the files, -1 when none
  int page = 0;
  bool repeat = false;  // a page of a file already restored
  std::string error;    // the last error reported while it was read
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "Usage: glyphsafe-cli decode PAGE... [OPTIONS]\n"
               "Decodes scanned pages in the order given and restores the files they hold.\n"
               "Pages may come in any order, several files mixed; each file is saved as soon\n"
               "as its last page is read. A PAGE is a BMP, PNG, TIFF, JPEG, PNM or PDF file;\n"
               "every page of a multi-page TIFF or PDF is read, in order.\n"
               "\n"
               "  -o DIR|FILE           folder for the restored files, under their stored names\n"
               "                        made safe; or the file name when the pages hold exactly\n"
               "                        one file (default=the current folder)\n"
               "      --settings FILE   read the settings from this settings file first\n"
               "      --password-file FILE  take the password of encrypted files from the first\n"
               "                        line of FILE instead of asking on the terminal\n"
               "      --overwrite       replace a file already under a restored file's name\n"
               "                        (default=refuse and keep the file there)\n"
               "      --fast            normal-quality recognition instead of best quality\n"
               "                        (default=best quality)\n"
               "      --json            print a machine-readable summary on stdout\n"
               "  -h, --help            show this help\n"
               "      --version         print the version\n"
               "\n"
               "Names from paper never make hidden files: a leading '.' becomes '_'. A file\n"
               "there before the run is kept unless --overwrite is given; two files of one run\n"
               "(or of two runs at once) never share a name: the second gets 'NAME (1)'.\n"
               "Prints for every page what the decoder said and which pages are still missing.\n"
               "Exit status: 0 every file started was restored, 1 failed or incomplete,\n"
               "2 usage error.\n");
}

int Usageerror(const char* fmt, const char* arg) {
  std::fprintf(stderr, "glyphsafe-cli decode: ");
  std::fprintf(stderr, fmt, Printable(arg).c_str());
  std::fprintf(stderr, "\nTry 'glyphsafe-cli decode --help'.\n");
  return 2;
}

enum Optionid { OPT_PWFILE = 256, OPT_JSON, OPT_VERSION, OPT_SETTINGS, OPT_FAST, OPT_OVERWRITE };

// Returns -1 when parsing succeeded, else the exit code to return at once.
int Parse(int argc, char** argv, t_decodeoptions& o) {
  static const option longopts[] = {
      {"password-file", required_argument, nullptr, OPT_PWFILE},
      {"settings", required_argument, nullptr, OPT_SETTINGS},
      {"json", no_argument, nullptr, OPT_JSON},
      {"fast", no_argument, nullptr, OPT_FAST},
      {"overwrite", no_argument, nullptr, OPT_OVERWRITE},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, OPT_VERSION},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 1;
  int c;
  while ((c = getopt_long(argc, argv, ":o:h", longopts, nullptr)) != -1) {
    switch (c) {
      case 'h':
        Usage(stdout);
        return 0;
      case OPT_VERSION:
        std::printf("glyphsafe-cli %d.%02d\n", GS_VERSION_MAJOR, GS_VERSION_MINOR);
        return 0;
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
bool Appearedsince(const char* path, const timespec& since) {
  struct stat st {};
  if (::lstat(path, &st) != 0) return false;
  return st.st_ctim.tv_sec > since.tv_sec || (st.st_ctim.tv_sec == since.tv_sec && st.st_ctim.tv_nsec >= since.tv_nsec);
}

std::string Storedname(const t_fproc& fp) {
  return Safefilename(std::string_view(reinterpret_cast<const char*>(fp.name), NAME_BYTES));
}

// A copy of the slot's counters without its buffers.
t_fproc Counters(const t_fproc& fp) {
  t_fproc c;
  c.busy = fp.busy;
  std::memcpy(c.name, fp.name, NAME_BYTES);
  c.modified = fp.modified;
  c.datasize = fp.datasize;
  c.origsize = fp.origsize;
  c.filecrc = fp.filecrc;
  c.mode = fp.mode;
  c.npages = fp.npages;
  c.pagesize = fp.pagesize;
  c.nblock = fp.nblock;
  c.ndata = fp.ndata;
  c.goodblocks = fp.goodblocks;
  c.badblocks = fp.badblocks;
  c.restoredbytes = fp.restoredbytes;
  c.recoveredblocks = fp.recoveredblocks;
  std::memcpy(c.rempages, fp.rempages, sizeof c.rempages);
  return c;
}

std::string Rempagestext(const t_fproc& fp) {
  std::string s;
  for (int i = 0; i < NREMPAGES && fp.rempages[i] != 0; i++) {
    if (!s.empty()) s += ", ";
    s += std::to_string(fp.rempages[i]);
  }
  if (fp.rempages[NREMPAGES - 1] != 0) s += ", ...";
  return s;
}

bool Complete(const t_fproc& fp) { return fp.nblock > 0 && fp.ndata == fp.nblock; }

std::string Jsonsummary(bool ok, const std::vector<t_clipage>& pages, const std::vector<t_clifile>& files) {
  std::string j = "{\"ok\":";
  j += ok ? "true" : "false";
  j += ",\"pages\":[";
  for (std::size_t i = 0; i < pages.size(); i++) {
    const t_clipage& p = pages[i];
    if (i > 0) j += ',';
    j += "{\"path\":";
    Jsonstring(j, p.path);
    j += ",\"status\":[";
    for (std::size_t k = 0; k < p.status.size(); k++) {
      if (k > 0) j += ',';
      Jsonstring(j, p.status[k]);
    }
    j += "],\"file\":";
    if (p.file >= 0) {
      Jsonstring(j, files[static_cast<std::size_t>(p.file)].name);
      j += ",\"page\":" + std::to_string(p.page);
    } else {
      j += "null";
    }
    j += '}';
  }
  j += "],\"files\":[";
  for (std::size_t i = 0; i < files.size(); i++) {
    const t_clifile& f = files[i];
    const t_fproc& fp = f.last;
    if (i > 0) j += ',';
    j += "{\"name\":";
    Jsonstring(j, f.name);
    j += ",\"origsize\":" + std::to_string(fp.origsize);
    j += ",\"datasize\":" + std::to_string(fp.datasize);
    j += ",\"encrypted\":";
    j += (fp.mode & MODE_ENCRYPTED) != 0 ? "true" : "false";
    j += ",\"npages\":" + std::to_string(fp.npages);
    j += ",\"nblock\":" + std::to_string(fp.nblock);
    j += ",\"ndata\":" + std::to_string(fp.ndata);
    j += ",\"goodblocks\":" + std::to_string(fp.goodblocks);
    j += ",\"badblocks\":" + std::to_string(fp.badblocks);
    j += ",\"restoredbytes\":" + std::to_string(fp.restoredbytes);
    j += ",\"recoveredblocks\":" + std::to_string(fp.recoveredblocks);
    j += ",\"rempages\":[";
    for (int k = 0; k < NREMPAGES && fp.rempages[k] != 0; k++) {
      if (k > 0) j += ',';
      j += std::to_string(fp.rempages[k]);
    }
    j += "],\"complete\":";
    j += Complete(fp) ? "true" : "false";
    j += ",\"saved\":";
    if (f.saved.empty()) {
      j += "null";
    } else {
      Jsonstring(j, f.saved);
    }
    if (!f.error.empty()) {
      j += ",\"error\":";
      Jsonstring(j, f.error);
    }
    j += '}';
  }
  j += "]}";
  return j;
}

// Password from the file, read once; wiped on exit.
// Everything the hooks learn while the pages are decoded.
struct t_session {
  std::vector<t_clifile> files;
  std::vector<t_clipage> pages;
  int activefile[NFILE] = {-1, -1, -1, -1, -1};  // file record of each slot
  std::set<std::string> savedpaths;              // the names this run's files were saved under
  bool collecting = false;                       // page verdicts and saves are being reported
  std::size_t current = 0;                       // the page what is said belongs to
  t_clipage& Current() { return pages[current]; }
};

bool Samefile(const t_clifile& f, const t_fproc& fp) {
  return std::memcmp(f.last.name, fp.name, NAME_BYTES) == 0 && f.openmode == fp.mode &&
         f.last.modified == fp.modified && f.last.datasize == fp.datasize && f.last.origsize == fp.origsize &&
         f.last.filecrc == fp.filecrc;
}

void Onfileinfo(t_session& s, int slot, const t_fproc& fp) {
  if (slot < 0 || slot >= NFILE) return;
  int& index = s.activefile[slot];
  if (fp.busy == 0) {
    // A slot empties here only after a successful save.
    if (index >= 0) {
      t_clifile& f = s.files[static_cast<std::size_t>(index)];
      f.open = false;
      f.saved = outfile;  // the name the save used, a numbered one perhaps
      s.savedpaths.insert(f.saved);
      f.last.ndata = f.last.nblock;
      f.error.clear();
    }
    index = -1;
    return;
  }
  if (index < 0) {
    // A page of a file restored earlier in this run opens a fresh slot: it is
    // a repeat, and the slot is emptied once the page is done.
    for (std::size_t i = 0; i < s.files.size(); i++) {
      if (!s.files[i].open && Samefile(s.files[i], fp)) {
        if (!s.pages.empty()) {
          s.Current().file = static_cast<int>(i);
          s.Current().repeat = true;
        }
        return;
      }
    }
    t_clifile f;
    f.name = Storedname(fp);
    f.slot = slot;
    f.openmode = fp.mode;
    s.files.push_back(std::move(f));
    index = static_cast<int>(s.files.size()) - 1;
  }
  s.files[static_cast<std::size_t>(index)].last = Counters(fp);
  if (!s.pages.empty()) s.Current().file = index;
}

}  // namespace

int Rundecode(int argc, char** argv) {
  // Page images are large and two are held at once: each gets pages of its
  // own from the system and gives them back when released, instead of the
  // heap keeping them (as it learns to for buffers freed once).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  timespec runstart{};
  // File times come from the kernel's coarse clock: a file made just after
  // this moment must not look older than it.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &runstart);
  t_decodeoptions o;
  if (const int code = Parse(argc, argv, o); code >= 0) return code;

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

  const bool todir = o.output.empty() || o.output.back() == '/' || Isdirectory(o.output);
  t_secret filepassword;
  const bool fromfile = !o.passwordfile.empty();
  if (fromfile) {
    std::string error;
    if (Readpasswordfile(o.passwordfile, filepassword.text, error) != 0) {
      std::fprintf(stderr, "glyphsafe-cli decode: %s\n", Printable(error).c_str());
      return 1;
    }
  }

  t_session s;
  Progressbar progress;
  std::FILE* report = o.json ? stderr : stdout;
  t_shellhooks& hooks = Shellhooks();
  hooks.showstatus = [&](const char* text, int percent) {
    if (text[0] == '\0' || s.pages.empty()) return;
    if (percent < 0) s.Current().error = text;
    if (percent < 0 || (percent == 0 && s.collecting)) {
      s.Current().status.emplace_back(text);
    } else {
      progress.Show(text, percent);
    }
  };
  hooks.updatefileinfo = [&](int slot, const t_fproc* fp) {
    if (fp != nullptr) Onfileinfo(s, slot, *fp);
  };
  hooks.askpassword = [&](bool confirm, char* out) {
    if (fromfile) {
      Copytext(out, PASSWORD_CHARS + 1, filepassword.text.data());
      return 0;
    }
    progress.Clear();
    return Askpassword(confirm, std::span<char>(out, PASSWORD_CHARS + 1));
  };
  hooks.askoutfile = [&](const char* name, char* out) {
    std::string path;
    if (todir) {
      path = o.output.empty() ? std::string(name) : o.output + (o.output.back() == '/' ? "" : "/") + name;
    } else {
      if (s.files.size() > 1) {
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
    if (s.savedpaths.count(out) != 0 || Appearedsince(out, runstart)) {
      hooks.askoutfileexisting = Existingfile::nextfree;
    } else {
      hooks.askoutfileexisting = o.overwrite ? Existingfile::replace : Existingfile::refuse;
    }
    return 0;
  };
  Statusline().exists = true;

  // The pages of a multi-page file follow its first one, each a page of its
  // own here. Two pages at most are held: the job, whose cells are read, and
  // the next, read from its file and searched meanwhile.
  std::size_t input = 0;
  auto morepages = [&] { return input < o.pages.size() || Scanpagespending(); };
  t_pageahead ahead;
  std::size_t aheadpage = 0;
  auto readahead = [&] {
    const bool waiting = Scanpagespending();
    const std::string pagepath = o.pages[input];
    s.pages.push_back({pagepath, {}, -1, 0, false, {}});
    aheadpage = s.pages.size() - 1;
    ahead.Start([waiting, pagepath] { return waiting ? Decodenextscanpage() : Decodebitmap(pagepath.c_str()); });
  };
  Readscansahead(o.pages);
  if (morepages()) readahead();
  while (ahead.Holding()) {
    s.current = aheadpage;
    Statusline().message[0] = '\0';
    const int started = ahead.Take(procdata);
    if (const t_scanposition at = Lastscanposition(); at.pages > 1)
      s.Current().path += " (page " + std::to_string(at.page) + ")";
    if (!Scanpagespending()) input++;
    if (morepages()) readahead();
    if (started == 0) {
      while (procdata.step != 0) {
        s.collecting = procdata.step == 8;
        Nextdataprocessingstep(procdata);
      }
      if (procdata.superblock.addr != 0) s.Current().page = procdata.superblock.page;
    }
    progress.Clear();
    s.collecting = true;
    if (s.Current().repeat) {
      for (int i = 0; i < NFILE; i++)
        if (s.activefile[i] < 0 && fproc[i].busy != 0) Closefproc(i);
    }
    // A wrong password typed on the terminal may be typed again.
    for (t_clifile& f : s.files) {
      if (!f.open || fromfile || !Complete(f.last) || (f.last.mode & MODE_ENCRYPTED) == 0) continue;
      for (int tries = 1;
           tries < PASSWORD_TRIES && f.open && fproc[f.slot].busy != 0 && (fproc[f.slot].mode & MODE_ENCRYPTED) != 0 &&
           Getlaststatus().text == "Invalid password, please try again" && ::isatty(0);
           tries++) {
        std::fprintf(stderr, "Invalid password, please try again\n");
        Saverestoredfile(f.slot, 0);
      }
    }
    const t_clipage& p = s.Current();
    std::string line = p.path + ":";
    for (std::size_t k = 0; k < p.status.size(); k++) line += (k == 0 ? " " : "; ") + p.status[k];
    if (p.status.empty()) line += " no result";
    if (p.file >= 0) {
      const t_clifile& f = s.files[static_cast<std::size_t>(p.file)];
      line += " [" + f.name;
      if (p.page > 0) line += ", page " + std::to_string(p.page);
      if (f.last.npages > 0) line += " of " + std::to_string(f.last.npages);
      line += "]";
      if (p.repeat) {
        line += " already restored";
      } else if (!f.saved.empty() && !f.open) {
        line += " saved as " + f.saved;
      } else if (f.last.rempages[0] != 0) {
        line += " missing pages: " + Rempagestext(f.last);
      }
    }
    std::fprintf(report, "%s\n", Printable(line).c_str());
    std::fflush(report);
    s.collecting = false;
  }

  Stopreadingahead();
  Statusline().exists = false;
  hooks = t_shellhooks{};
  Freeprocdata(procdata);

  bool ok = !s.files.empty();
  for (t_clifile& f : s.files) {
    if (!f.saved.empty() && !f.open) continue;
    ok = false;
    if (!Complete(f.last)) {
      f.error = f.last.rempages[0] != 0 ? "incomplete, missing pages: " + Rempagestext(f.last) : "incomplete";
    } else {
      f.error = "not saved";
      // The reason is the last error of the file's own pages.
      const int index = static_cast<int>(&f - s.files.data());
      for (const t_clipage& p : s.pages)
        if (p.file == index && !p.error.empty()) f.error = "not saved: " + p.error;
      if (!o.overwrite && f.error.find(EXISTS_TEXT) != std::string::npos) f.error += " (--overwrite replaces it)";
    }
    std::fprintf(stderr, "glyphsafe-cli decode: %s: %s\n", Printable(f.name).c_str(), Printable(f.error).c_str());
  }
  if (s.files.empty()) std::fprintf(stderr, "glyphsafe-cli decode: no file found on the pages\n");
  if (o.json) std::printf("%s\n", Jsonsummary(ok, s.pages, s.files).c_str());
  for (int i = 0; i < NFILE; i++) Closefproc(i);
  Wipepassword();
  return ok ? 0 : 1;
}

}  // namespace gs::cli
