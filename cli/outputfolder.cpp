/*
 * Checks output places through the file system and turns errno values into messages.
 * Makeoutputfolder may create the folder, while Checkoutputfolder only looks at the parent of a
 * file to be written.
 */
#include "cli/outputfolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gs::cli {

int Makeoutputfolder(const std::string& dir, std::string& error) {
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 0;
    error = "'" + dir + "' is not a folder";
    return -1;
  }
  // EEXIST counts as success because another process may have made the folder since the stat
  // above.
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  error = "cannot make the folder '" + dir + "': " + std::strerror(errno);
  return -1;
}

int Checkoutputfolder(const char* what, const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  // "out.bmp" gives ".", "/out.bmp" gives "/", and "a/b.bmp" gives "a".
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  int reason = 0;
  if (::stat(folder.c_str(), &st) != 0) {
    reason = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    // stat succeeded here, so errno holds no reason and one is set by hand.
    reason = ENOTDIR;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    reason = errno;
  }
  if (reason == 0) return 0;
  error = std::string(what) + ": " + path + ": " + std::strerror(reason);
  return -1;
}

}  // namespace gs::cli
