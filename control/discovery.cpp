#include "control/discovery.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>

#include "base/fileio.h"
#include "base/jsonstring.h"
#include "base/uniquefd.h"
#include "control/buildid.h"
#include "control/responsewriter.h"
#include "control/server.h"

namespace gs {
namespace {

// The path as a JSON string, escaped by the reply writer's rules.
std::string Jsonstring(const std::string& text) {
  std::string quoted;
  Appendjsonstring(quoted, text);
  return quoted;
}

bool Writetext(int fd, const std::string& text) {
  return Writefull(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::string Folderof(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a/b" gives "/a"; "/b" gives "/", where a plain substr would give an empty text.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Defaultdiscoverypath(const std::string& socketfolder) { return socketfolder + "/" + DISCOVERY_FILENAME; }

bool Discoveryfileisours(const std::string& path) {
  char text[4096];
  Uniquefd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) return false;
  const ssize_t n = ::read(fd.Get(), text, sizeof text - 1);
  if (n <= 0) return false;
  text[n] = '\0';
  const std::string want = "\"pid\": " + std::to_string(::getpid()) + ",";
  return std::strstr(text, want.c_str()) != nullptr;
}

void Removediscoveryfile(const std::string& path) {
  // Another server may have written its own over it since.
  if (!path.empty() && Discoveryfileisours(path)) ::unlink(path.c_str());
}

int Writediscoveryfile(const std::string& path, const std::string& socketpath, std::string& error) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char started[64];
  // tm counts years from 1900 and months from 0: 126 and 11 become 2026-12.
  std::snprintf(started, sizeof started, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const std::string text = std::string("{\n") + " \"protocol\": 1,\n" + " \"pipe\": " + Jsonstring(socketpath) +
                           ",\n" + " \"pid\": " + std::to_string(::getpid()) + ",\n" + " \"build\": \"" + BUILD_ID +
                           "\",\n" + " \"started\": \"" + started + "\"\n" + "}\n";

  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());  // a leftover of an earlier run of this pid
  // O_EXCL fails on an existing name, hence the unlink before it.
  Uniquefd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Valid()) {
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return -1;
  }
  // fsync comes before the rename, so that the final name does not refer to data still unwritten
  // after a crash.
  if (!Writetext(fd.Get(), text) || ::fsync(fd.Get()) != 0) {
    // The reason is taken before unlink, which could change errno.
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return -1;
  }
  fd.Reset();
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return -1;
  }
  return 0;
}

void Appenddebugline(const std::string& logpath, const char* mark, unsigned long error) {
  Uniquefd fd(::open(logpath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Valid()) return;
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%lu %s err=%lu\n", static_cast<unsigned long>(tick_ms()),
                              mark != nullptr ? mark : "", error);
  // snprintf returns the length it wanted: for 600 the line is cut and 511 bytes are written.
  if (n > 0) Writetext(fd.Get(), std::string(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1)));
}

}  // namespace gs
