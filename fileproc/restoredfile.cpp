#include "fileproc/restoredfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "base/filetime.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/uniquefd.h"

namespace gs {
namespace {

constexpr int ATTR_READONLY = 0x01;
// Names tried after the chosen one before giving up.
constexpr int MAX_NUMBERED = 1000;

std::string Shownname(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Reportfailure(const char* what, const std::string& detail) {
  char text[STATUS_BYTES];
  std::snprintf(text, sizeof text, "%s: %s", what, detail.c_str());
  Reporterror(text);
}

void Reporterrno(const char* what, int error) { Reportfailure(what, std::strerror(error != 0 ? error : EIO)); }

// Renames without replacing anything. File systems without the flag get a
// hard link, which refuses a taken name just the same, then the unlink.
int Renamenoreplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

// Gives the complete `temp` a name: the one the user agreed to replace, else
// the first free one from `path` on.
int Publishtemporary(Temporaryfile& temp, std::string& path, std::optional<t_fileid> replaceable) {
  if (replaceable) {
    const int e = temp.Replace(path, *replaceable);
    if (e == 0) return 0;
    if (e != EEXIST) {
      Reporterrno("Unable to create file", e);
      return -1;
    }
  }
  for (int n = 0; n <= MAX_NUMBERED; n++) {
    const std::string candidate = n == 0 ? path : Numberedpath(path, n);
    if (candidate.size() >= PATH_BYTES) break;
    const int e = temp.Linkas(candidate);
    if (e == 0) {
      path = candidate;
      return 0;
    }
    if (e != EEXIST) {
      Reporterrno("Unable to create file", e);
      return -1;
    }
  }
  Reportfailure("Unable to create file", "no free name for " + Shownname(path));
  return -1;
}

}  // namespace

std::string Numberedpath(const std::string& path, int n) {
  const std::size_t slash = path.rfind('/');
  const std::size_t namestart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= namestart) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

int Publishrestoredfile(const std::string& temp, std::string& path, std::optional<t_fileid> replaceable) {
  struct stat st {};
  if (replaceable && ::lstat(path.c_str(), &st) == 0 && st.st_dev == replaceable->dev &&
      st.st_ino == replaceable->ino) {
    if (::rename(temp.c_str(), path.c_str()) == 0) return 0;
    Reporterrno("Unable to create file", errno);
    return -1;
  }
  // What took the name since it was looked at is kept, and so is this file,
  // under the next free name.
  for (int n = 0; n <= MAX_NUMBERED; n++) {
    const std::string candidate = n == 0 ? path : Numberedpath(path, n);
    if (candidate.size() >= PATH_BYTES) break;
    if (Renamenoreplace(temp.c_str(), candidate.c_str()) == 0) {
      path = candidate;
      return 0;
    }
    if (errno != EEXIST) {
      Reporterrno("Unable to create file", errno);
      return -1;
    }
  }
  Reportfailure("Unable to create file", "no free name for " + Shownname(path));
  return -1;
}

int Writerestoredfile(std::string& path, std::span<const std::uint8_t> content, std::uint64_t modified,
                      int attributes, Existingfile existing) {
  // Refuse before anything is written. Whatever is not a regular file (a
  // device, a FIFO, a folder, a link) is never written to nor replaced.
  std::optional<t_fileid> replaceable;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      Reportfailure("Unable to create file", Shownname(path) + " is not a regular file");
      return -1;
    }
    if (existing == Existingfile::refuse) {
      Reportfailure("Unable to create file", Shownname(path) + " " + EXISTS_TEXT);
      return -1;
    }
    if (existing == Existingfile::replace) replaceable = t_fileid{st.st_dev, st.st_ino};
  }
  Temporaryfile temp;
  if (const int e = temp.Create(path); e != 0) {
    Reporterrno("Unable to create file", e);
    return -1;
  }
  errno = 0;
  if (!Writefull(temp.Fd(), content)) {
    Reporterrno("I/O error", errno);
    return -1;
  }
  // Linux keeps no settable creation time: access and modification get it.
  const timespec ts = Filetimetounix(modified);
  const timespec times[2] = {ts, ts};
  (void)::futimens(temp.Fd(), times);
  mode_t mode = Newfilemode();
  if ((attributes & ATTR_READONLY) != 0) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  (void)::fchmod(temp.Fd(), mode);
  // A full disk may show only when the data goes out: flush and close are
  // checked like every write.
  if (const int e = temp.Flush(); e != 0) {
    Reporterrno("I/O error", e);
    return -1;
  }
  return Publishtemporary(temp, path, replaceable);
}

}  // namespace gs
