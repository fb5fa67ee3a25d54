/*
 * Loads the settings from an INI file into global variables and edits them back into its lines.
 * Tables pair each key with the global behind it, so loading and saving walk the same lists.
 * Loadsettings sets defaults, looks up each key with Find and ends with Correctsettings. Saving
 * reads the lines again, has Setkey change or add one line per key, and passes the list to
 * Writelines, which renames a finished temporary file into place. A path given to Usesettingsfile
 * wins over the one built from the environment.
 */
#include "app/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fileio.h"
#include "base/settings.h"
#include "base/uniquefd.h"
#include "encoder/pagesetup.h"

namespace gs {
namespace {

constexpr std::size_t MAX_FILE_BYTES = 65536;
constexpr std::string_view SECTION = "Settings";
constexpr int MAX_MARGIN = 100000;

struct t_numberkey {
  const char* key;
  int* value;
};

// In the order they are read and written.
const t_numberkey numberkeys[] = {
    {"Raster", &dpi},
    {"Dot size", &dotpercent},
    {"Compression", &compression},
    {"Redundancy", &redundancy},
    {"Header and footer", &printheader},
    {"Border", &printborder},
    {"Autosave", &autosave},
    {"Best quality", &bestquality},
    {"Encryption", &encryption},
    {"Open password", &opentext},
    {"Recovery pages", &recoverypages},
};
// Kept apart from the other numbers because Savesettings writes these only when the page setup has
// one of two known units.
const t_numberkey marginkeys[] = {
    {"Margin units", &marginunits}, {"Margin left", &marginleft},     {"Margin right", &marginright},
    {"Margin top", &margintop},     {"Margin bottom", &marginbottom},
};
// The value must point at a buffer of PATH_BYTES: Loadsettings passes that size for each entry.
struct t_pathkey {
  const char* key;
  char* value;
};
const t_pathkey pathkeys[] = {{"Infile", infile}, {"Inbmp", inbmp}, {"Outfile", outfile}, {"Outbmp", outbmp}};

// The result is a view into the caller's text and must not outlive it. Dropping a trailing
// carriage return lets lines ending in CRLF parse like the rest.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool Iequal(std::string_view a, std::string_view b) {
  // Folds ASCII letters only, so the match does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// True for a trimmed line that opens section "Settings" (any letter case).
bool Issettingssection(std::string_view line) {
  // The length test comes first because size() - 2 would wrap around for a lone "[". Blanks inside
  // the brackets are allowed: "[ settings ]" matches.
  return line.size() >= 2 && line.front() == '[' && line.back() == ']' &&
         Iequal(Trim(line.substr(1, line.size() - 2)), SECTION);
}

std::vector<std::string> Readlines(const std::string& path) {
  std::vector<std::string> lines;
  // O_NONBLOCK keeps the open from hanging on a named pipe; the check below then turns down
  // anything but a regular file.
  Uniquefd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return lines;
  std::string text(MAX_FILE_BYTES, '\0');
  text.resize(Readfull(fd.Get(), std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size())));
  std::size_t start = 0;
  // A final line break adds no empty line: "a=1\nb=2\n" gives two lines, and so does the same text
  // without its last break. Repeated saves therefore do not make the file grow.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines;
}

// The value of `key` in section "Settings", if present.
std::optional<std::string_view> Find(const std::vector<std::string>& lines, std::string_view key) {
  bool insection = false;
  for (const auto& raw : lines) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      insection = Issettingssection(line);
      continue;
    }
    if (!insection) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The first match wins, as in Setkey. The view points into `lines`, which the caller must keep
    // unchanged while using it.
    if (Iequal(Trim(line.substr(0, eq)), key)) return Trim(line.substr(eq + 1));
  }
  return std::nullopt;
}

// Decimal with an optional sign; out-of-range values saturate. Nothing when no digit leads.
std::optional<int> Parseint(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
    // Capping at INT_MAX + 1 on each digit keeps the product far from overflow however long the
    // number is. The extra one lets "-2147483648" come out exactly, while the clamp below brings a
    // positive 2147483648 down to INT_MAX. Text after the digits is ignored: "12abc" gives 12.
    v = std::min<long long>(v * 10 + (s[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  }
  if (negative) v = -v;
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// A text value ends at the first line break: it must not make keys of its own.
std::string Oneline(const char* text) {
  std::string s(text);
  const std::size_t cut = s.find_first_of("\r\n");
  if (cut != std::string::npos) s.resize(cut);
  return s;
}

// Sets key=value in section "Settings", adding the section or the key as needed.
void Setkey(std::vector<std::string>& lines, std::string_view key, const std::string& value) {
  bool insection = false;
  // Where a missing key will be inserted: the end of the file unless another section header
  // follows the settings.
  std::size_t sectionend = lines.size();
  bool found = false;
  for (std::size_t i = 0; i < lines.size(); i++) {
    const std::string_view line = Trim(lines[i]);
    if (!line.empty() && line.front() == '[') {
      if (insection) {
        sectionend = i;
        break;
      }
      insection = Issettingssection(line);
      continue;
    }
    if (!insection || line.empty() || line.front() == ';' || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !Iequal(Trim(line.substr(0, eq)), key)) continue;
    // The whole line is replaced, so the key takes the table's spelling and spacing around "="
    // goes. `line` still views the old text and must not be read after this.
    lines[i] = std::string(key) + "=" + value;
    found = true;
    sectionend = i + 1;
    break;
  }
  if (found) return;
  const bool hassection =
      std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return Issettingssection(Trim(l)); });
  if (!hassection) {
    lines.push_back("[" + std::string(SECTION) + "]");
    sectionend = lines.size();
  } else if (sectionend == lines.size()) {
    // The key goes after the last key line of the section, before trailing blanks.
    while (sectionend > 0 && Trim(lines[sectionend - 1]).empty()) sectionend--;
  }
  // For "[Settings]", "Raster=300", "", the blank is stepped over and the new key lands at index
  // 2, right under Raster.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionend), std::string(key) + "=" + value);
}

// Works on the text alone: "a/b.ini" gives "a", "b.ini" gives "." and "/b.ini" gives "/". The last
// two exist, which ends the recursion in Makefolders.
std::string Parentfolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool Makefolders(const std::string& folder) {
  if (folder.empty() || ::access(folder.c_str(), F_OK) == 0) return true;
  if (!Makefolders(Parentfolder(folder))) return false;
  // EEXIST counts as success because another process may create the folder between the check and
  // this call.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Replaces the file at `path` with `lines`, through a temporary file.
int Writelines(const std::string& path, const std::vector<std::string>& lines) {
  const std::string folder = Parentfolder(path);
  if (!Makefolders(folder)) return -1;
  // The temporary file sits in the same folder so that the rename stays within one file system and
  // replaces the target in one step.
  const std::string temp = path + ".tmp";
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // A new file of our own: whatever lay under the temporary name, a link
  // included, is removed rather than written through.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  std::unique_ptr<std::FILE, Closer> f(::fdopen(fd, "w"));
  if (!f) {
    ::close(fd);
    // Without a stream nothing else owns the descriptor, so it is closed by hand and the empty
    // file removed.
    std::remove(temp.c_str());
    return -1;
  }
  bool ok = true;
  for (const auto& l : lines) ok = ok && std::fprintf(f.get(), "%s\n", l.c_str()) >= 0;
  // Buffered text may reach the disk only here, so a full disk can show up first in this result.
  // Releasing the pointer prevents a second close, and closing comes before the rename so that an
  // incomplete file never replaces the old one.
  ok = (std::fclose(f.release()) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return -1;
  }
  return 0;
}

std::string& Chosenpath() {
  static std::string chosen;
  return chosen;
}

}  // namespace

void Correctsettings() {
  if (dpi <= 0) dpi = 200;
  // Zero must be caught before the clamp, which would make it 10 instead of 70; -5 does become 10.
  if (dotpercent == 0) dotpercent = 70;
  dotpercent = std::clamp(dotpercent, 10, 100);
  if (compression > 9 || compression < 0) compression = 9;
  // Zero is handled first, or the range test below would turn it into 10 as it does 1 and 11.
  if (redundancy == 0) redundancy = 5;
  if (redundancy < 2 || redundancy > 10) redundancy = 10;
  if (marginunits < 0 || marginunits > 2) marginunits = 0;
  if (recoverypages < -1 || recoverypages > 10) recoverypages = -1;
  for (int* m : {&marginleft, &marginright, &margintop, &marginbottom}) *m = std::clamp(*m, 0, MAX_MARGIN);
}

std::string Configfolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is passed over in favour of HOME, so the folder never depends on the working
  // directory.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/glyphsafe";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/glyphsafe";
  return {};
}

void Usesettingsfile(std::string path) { Chosenpath() = std::move(path); }

std::string Settingsfilepath() {
  if (!Chosenpath().empty()) return Chosenpath();
  const std::string folder = Configfolder();
  return folder.empty() ? std::string() : folder + "/" + SETTINGS_FILENAME;
}

void Loadsettings(const std::string& path) {
  // Defaults go in first because a missing key leaves its global untouched, and a value with no
  // leading digit falls back to what the global holds.
  Defaultsettings();
  const std::vector<std::string> lines = Readlines(path);
  for (const auto& k : pathkeys) {
    if (auto v = Find(lines, k.key)) Copytext(k.value, PATH_BYTES, std::string(*v).c_str());
  }
  for (const auto& k : numberkeys) {
    if (auto v = Find(lines, k.key)) *k.value = Parseint(*v).value_or(*k.value);
  }
  for (const auto& k : marginkeys) {
    if (auto v = Find(lines, k.key)) *k.value = Parseint(*v).value_or(*k.value);
  }
  Correctsettings();
}

int Savesettings(const std::string& path) {
  if (path.empty()) return -1;
  // The present lines are read first so that comments and unrelated keys survive the rewrite.
  std::vector<std::string> lines = Readlines(path);
  for (const auto& k : pathkeys) Setkey(lines, k.key, Oneline(k.value));
  for (const auto& k : numberkeys) Setkey(lines, k.key, std::to_string(*k.value));
  if (pagesetup.units == Marginunit::thousandthsinch || pagesetup.units == Marginunit::hundredthsmm) {
    // The globals are updated before the loop, which reads the margins through the table's
    // pointers.
    marginunits = pagesetup.units == Marginunit::thousandthsinch ? 1 : 2;
    marginleft = pagesetup.left;
    marginright = pagesetup.right;
    margintop = pagesetup.top;
    marginbottom = pagesetup.bottom;
    for (const auto& k : marginkeys) Setkey(lines, k.key, std::to_string(*k.value));
  } else {
    marginunits = 0;
  }
  return Writelines(path, lines);
}

// Writes the margin globals as they stand, without consulting `pagesetup` as Savesettings does.
int Savemarginsettings(const std::string& path) {
  if (path.empty()) return -1;
  std::vector<std::string> lines = Readlines(path);
  for (const auto& k : marginkeys) Setkey(lines, k.key, std::to_string(*k.value));
  return Writelines(path, lines);
}

}  // namespace gs
