/*
 * Chooses the path of the control socket, opens the listener there and tells whether a connected
 * peer runs under our own user. Controlsocketplace builds a path in the runtime folder or a
 * private fallback folder; Openlistener takes such a path, probes a socket file already there, and
 * binds. Both signal failure by an empty result with the reason in `error`.
 */
#include "control/controlsocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace gs {
namespace {

// Reads errno when called, so no call that may change it can come between the failure and this.
std::string Why(const std::string& what) { return what + ": " + std::strerror(errno); }

bool Fillsockaddr(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The terminator must fit too: with the 108 bytes of sun_path on Linux, the longest path is 107
  // bytes.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The fallback folder /tmp/glyphsafe-UID: made 0700 when missing; anything
// there that is not our own private folder (a link, a file, someone else's
// folder) is refused.
bool Privatefolder(const std::string& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Why("cannot create " + folder);
    return false;
  }
  struct stat st {};
  // lstat does not follow a link, so a link to a proper folder still fails the directory test
  // below.
  if (::lstat(folder.c_str(), &st) != 0) {
    error = Why("cannot examine " + folder);
    return false;
  }
  // The mask 077 picks out the group and other bits: 0750 leaves 050 and is refused, 0700 leaves
  // 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    error = folder + " is not a private folder of this user (expected a directory of mode 0700 owned by uid " +
            std::to_string(::getuid()) + ")";
    return false;
  }
  return true;
}

// A live server answers a connect; a stale socket refuses it.
bool Serveranswers(const sockaddr_un& addr) {
  Uniquefd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!probe.Valid()) return false;
  // An error other than a refusal, such as missing permission, counts as an answer, so an unclear
  // result does not lead to the file being removed.
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno != ECONNREFUSED;
}

}  // namespace

std::string Controlsocketplace(const std::string& name, std::string& error) {
  // The name is appended to the folder, so a slash or ".." would lead out of it, and a NUL would
  // cut the path short once it is passed as a C string.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    error = "socket name '" + name + "' is not a plain file name (no '/', not '.' or '..')";
    return {};
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime != nullptr && runtime[0] != '\0') {
    folder = runtime;
  } else {
    folder = "/tmp/glyphsafe-" + std::to_string(::getuid());
    if (!Privatefolder(folder, error)) return {};
  }
  std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    error = "socket path " + path + " is too long (at most " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
            " bytes)";
    return {};
  }
  return path;
}

Uniquefd Openlistener(const std::string& path, std::string& error) {
  sockaddr_un addr{};
  if (!Fillsockaddr(path, addr)) {
    error = "socket path " + path + " is too long";
    return {};
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // Only a socket may be replaced; a regular file or a link at this path is left alone.
    if (!S_ISSOCK(st.st_mode)) {
      error = path + " exists and is not a socket";
      return {};
    }
    if (Serveranswers(addr)) {
      error = "another server is already listening on " + path;
      return {};
    }
    if (st.st_uid != ::getuid()) {
      error = "stale socket " + path + " belongs to another user";
      return {};
    }
    // ENOENT means that the file vanished since the lstat, which is just as good as removing it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = Why("cannot remove the stale socket " + path);
      return {};
    }
  } else if (errno != ENOENT) {
    error = Why("cannot examine " + path);
    return {};
  }
  Uniquefd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    error = Why("cannot create a socket");
    return {};
  }
  // The socket file is made with mode 0600 from the start: no moment in which
  // another user could connect.
  const mode_t oldmask = ::umask(0177);
  const int bound = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  // The error of bind is kept across the umask call, so that Why reports the right one.
  const int binderror = errno;
  ::umask(oldmask);
  if (bound != 0) {
    errno = binderror;
    error = Why("cannot bind " + path);
    return {};
  }
  // From here on the socket file is ours, so a failure also removes it.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd.Get(), SOMAXCONN) != 0) {
    error = Why("cannot listen on " + path);
    ::unlink(path.c_str());
    return {};
  }
  return fd;
}

// The kernel recorded these credentials when the connection was made, so the client cannot simply
// claim another uid. A failed or short answer counts as not ours.
bool Peerisours(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
         cred.uid == ::getuid();
}

}  // namespace gs
