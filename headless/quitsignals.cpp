/*
 * Turns SIGTERM and SIGINT into Postquit calls from a watcher thread that sleeps in poll on a
 * signalfd and an eventfd.
 */
#include "headless/quitsignals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>

#include "app/mainloop.h"

namespace gs {

Quitsignals::Quitsignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // Must precede the thread, which inherits the mask; an unblocked signal would take its usual
  // action instead of waiting for the signalfd.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signals_.Reset(::signalfd(-1, &set, SFD_CLOEXEC));
  stop_.Reset(::eventfd(0, EFD_CLOEXEC));
  watcher_ = std::thread([this] {
    pollfd fds[2] = {{signals_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      if (fds[0].revents != 0) {
        signalfd_siginfo info{};
        if (::read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) Postquit();
      }
    }
  });
}

Quitsignals::~Quitsignals() {
  const std::uint64_t one = 1;
  // Wakes the poll; otherwise join could wait for ever.
  [[maybe_unused]] const ssize_t n = ::write(stop_.Get(), &one, sizeof one);
  watcher_.join();
}

}  // namespace gs
