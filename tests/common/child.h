#pragma once
// Running part of a test in a forked child, for what must not touch the test
// process itself: limits, signals, a kill in the middle of a write. The child
// shares the parent's fixture, so only the parent cleans up.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

namespace gs::test {

/// Runs `body` in a child and returns its wait status (-1 when fork fails).
/// The child ends with `body`'s result as exit code, skipping every
/// destructor and exit handler of the test process.
inline int Runinchild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) std::_Exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

}  // namespace gs::test
