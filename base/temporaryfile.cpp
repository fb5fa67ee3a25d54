#include "base/temporaryfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace gs {
namespace {

constexpr int NAME_TRIES = 100;
constexpr int SUFFIX_CHARS = 6;

// The clock the file system stamps files with: a file made after a reading
// of it is never stamped before that reading (the precise clock runs up to a
// tick ahead of the stamps).
timespec Now() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

// Set while the program loads: a temporary last changed before it cannot be
// one this program is writing.
const timespec programstart = Now();

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::string Folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool Temporaryname(const char* name) {
  const std::size_t prefix = std::strlen(TEMPORARY_PREFIX);
  if (std::strncmp(name, TEMPORARY_PREFIX, prefix) != 0 || std::strlen(name) != prefix + SUFFIX_CHARS) return false;
  for (const char* c = name + prefix; *c != '\0'; c++) {
    const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) return false;
  }
  return true;
}

// An unnamed file is named through its descriptor's entry in /proc: linkat
// with AT_EMPTY_PATH would need a capability.
std::string Fdpath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Every folder is swept once per process, whichever thread writes there first.
void Sweeponce(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> swept;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (!swept.insert(folder).second) return;
  }
  Sweeptemporaries(folder);
}

// Renames without replacing anything. File systems without the flag get a
// hard link, which refuses a taken name just the same, then the unlink.
int Renamenoreplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

}  // namespace

Temporaryfile::~Temporaryfile() {
  if (!named_.empty()) ::unlink(named_.c_str());
}

int Temporaryfile::Create(const std::string& path) {
  folder_ = Folderof(path);
  Sweeponce(folder_);
  const std::string dir = folder_.empty() ? std::string(".") : folder_;
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    fd_.Reset(fd);
    return 0;
  }
  // Only a file system without unnamed files gets a named temporary; other
  // errors (no such folder, no room, no right) are the answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string name = folder_ + TEMPORARY_PREFIX + "XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return errno;
  fd_.Reset(named);
  named_ = name;
  // The lock tells a sweep in another process that this one is being written.
  (void)::flock(named, LOCK_EX | LOCK_NB);
  return 0;
}

int Temporaryfile::Flush() {
  if (!fd_.Valid()) return EBADF;
  return ::fsync(fd_.Get()) == 0 ? 0 : errno;
}

int Temporaryfile::Linkas(const std::string& path) {
  if (!fd_.Valid()) return EBADF;
  if (named_.empty()) {
    if (::linkat(AT_FDCWD, Fdpath(fd_.Get()).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  } else {
    if (const int e = Renamenoreplace(named_.c_str(), path.c_str()); e != 0) return e;
    named_.clear();
  }
  return fd_.Close() == 0 ? 0 : errno;
}

int Temporaryfile::Nameit() {
  if (!named_.empty()) return 0;
  // An unnamed file is replaced through a name of its own: rename is the one
  // call that swaps a name atomically. Locked first, so that a sweep in
  // another process leaves it alone while it has that name.
  (void)::flock(fd_.Get(), LOCK_EX | LOCK_NB);
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < NAME_TRIES; i++) {
    std::string suffix(SUFFIX_CHARS, 'x');
    for (char& c : suffix) c = alphabet[::arc4random_uniform(sizeof alphabet - 1)];
    const std::string name = folder_ + TEMPORARY_PREFIX + suffix;
    if (::linkat(AT_FDCWD, Fdpath(fd_.Get()).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      named_ = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int Temporaryfile::Replace(const std::string& path, const t_fileid& replaceable) {
  if (!fd_.Valid()) return EBADF;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Linkas(path);
  if (!S_ISREG(st.st_mode) || st.st_dev != replaceable.dev || st.st_ino != replaceable.ino) return EEXIST;
  if (const int e = Nameit(); e != 0) return e;
  if (::rename(named_.c_str(), path.c_str()) != 0) return errno;
  named_.clear();
  return fd_.Close() == 0 ? 0 : errno;
}

Existing Lookat(const std::string& path, t_fileid& id, int& error) {
  error = 0;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Existing::none;
    error = errno;
    return Existing::other;
  }
  if (!S_ISREG(st.st_mode)) return Existing::other;
  id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return Existing::regular;
}

// The permissions a new file of this process gets. The kernel tells the mask
// without changing it; setting it to read it would race the other threads.
mode_t Newfilemode() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

int Sweeptemporaries(const std::string& folder) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return 0;
  DIR* d = ::fdopendir(dirfd);
  if (d == nullptr) {
    ::close(dirfd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (!Temporaryname(e->d_name)) continue;
    const Uniquefd fd(::openat(dirfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        !Before(st.st_mtim, programstart) || !Before(st.st_ctim, programstart))
      continue;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Only the very file looked at goes, not one that took its name since.
    struct stat now {};
    if (::fstatat(dirfd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino)
      continue;
    if (::unlinkat(dirfd, e->d_name, 0) == 0) removed++;
  }
  ::closedir(d);
  return removed;
}

}  // namespace gs
