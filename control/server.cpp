/*
 * Accepts local clients on a Unix socket in one listener thread and hands each admitted client a
 * thread of its own. The static `server` record holds all they share: the listening socket, the
 * stop flag, the mutex-guarded connection list and an eventfd that pulls the listener out of its
 * wait. A connection thread marks itself ended and writes to that eventfd; the listener then joins
 * it and drops its record. Stopping runs in a fixed order: listener thread, connection threads,
 * then the socket file and the eventfd.
 */
#include "control/server.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string_view>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/settings.h"
#include "base/uniquefd.h"
#include "control/connection.h"
#include "control/controlsocket.h"
#include "control/discovery.h"
#include "control/serverstate.h"

namespace gs {
namespace {

// Held by unique_ptr because the thread keeps a raw pointer to it, which must stay good while the
// list changes. The thread has to be joined before the record goes: destroying a joinable
// std::thread ends the process.
struct t_connection {
  Uniquefd fd;
  std::thread thread;
  std::atomic<bool> ended{false};
};

struct t_server {
  bool started = false;
  Uniquefd listener;
  Uniquefd wake;  // eventfd: a connection ended, or the server stops
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::mutex lock;  // guards connections
  std::list<std::unique_ptr<t_connection>> connections;
  dev_t socketdev = 0;
  ino_t socketino = 0;
};

t_server server;

constexpr std::string_view BUSY_LINE =
    "{\"protocol\":1,\"ok\":false,\"cmd\":\"\",\"error\":{\"code\":\"BUSY\",\"message\":\"too many "
    "connections; try again later\"},\"elapsed_ms\":0}\n";
constexpr std::string_view NOTHREAD_LINE =
    "{\"protocol\":1,\"ok\":false,\"cmd\":\"\",\"error\":{\"code\":\"BUSY\",\"message\":\"no thread "
    "could be started for this connection; try again later\"},\"elapsed_ms\":0}\n";

// A client that is not served is told why before it is closed.
void Tell(int fd, std::string_view line) {
  // MSG_DONTWAIT keeps a client that doesn't read from stalling the listener, and MSG_NOSIGNAL
  // turns a peer that has gone into an error instead of SIGPIPE.
  [[maybe_unused]] const ssize_t n = ::send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void Wakelistener() {
  const std::uint64_t one = 1;
  // An eventfd adds its writes up, so several wakes before the next read merge into one. Nothing
  // is lost, since the listener scans the whole list each time.
  [[maybe_unused]] const ssize_t n = ::write(server.wake.Get(), &one, sizeof one);
}

void Markerror(const char* text, int error) {
  const t_serverstate& s = Serverstate();
  if (s.debug) Appenddebugline(s.debuglog, text, static_cast<unsigned long>(error));
}

// Joins the threads of the connections that have ended; returns how many are
// still being served.
int Reap() {
  std::list<std::unique_ptr<t_connection>> ended;
  int active = 0;
  {
    std::lock_guard<std::mutex> guard(server.lock);
    for (auto it = server.connections.begin(); it != server.connections.end();) {
      if ((*it)->ended) {
        // Splicing moves the node without allocating, and `it++` steps on before the node leaves
        // this list.
        ended.splice(ended.end(), server.connections, it++);
      } else {
        ++it;
        active++;
      }
    }
  }
  // Joined after the lock is released, so that Controlclientcount need not wait for a thread to
  // finish.
  for (auto& c : ended) c->thread.join();
  return active;
}

void Serve(Uniquefd fd) {
  auto connection = std::make_unique<t_connection>();
  connection->fd = std::move(fd);
  t_connection* c = connection.get();
  std::lock_guard<std::mutex> guard(server.lock);
  try {
    c->thread = std::thread([c] {
      serve_pipe(c->fd.Get());
      // Set before the wake: the other way round, the listener could scan too early, see the
      // connection as live and go back to sleep with the thread unjoined.
      c->ended = true;
      Wakelistener();
    });
  } catch (const std::system_error& e) {
    Markerror("thread-fail", e.code().value());
    Tell(c->fd.Get(), NOTHREAD_LINE);
    return;  // the client is closed
  }
  server.connections.push_back(std::move(connection));
}

void Listen() {
  Controldebugmark("thread-start");
  while (!server.stopping) {
    const int active = Reap();
    pollfd fds[2] = {{server.wake.Get(), POLLIN, 0}, {server.listener.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) Markerror("poll-fail", errno);
      continue;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count = 0;
      // Reading sets the counter back to zero; left as it is, it would make every later poll
      // return at once.
      [[maybe_unused]] const ssize_t n = ::read(server.wake.Get(), &count, sizeof count);
    }
    if (server.stopping || !(fds[1].revents & POLLIN)) continue;
    Uniquefd client(::accept4(server.listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.Valid()) {
      Markerror("accept-fail", errno);
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) ::usleep(150 * 1000);
      continue;
    }
    if (!Peerisours(client.Get())) {
      Controldebugmark("peer-refused");
      continue;  // closed at once
    }
    // `active` leaves out the client just accepted: with a limit of 255, a count of 254 admits it
    // as the last one and 255 turns it away.
    if (active >= MAX_CONNECTIONS) {
      // Told at once rather than left in the backlog behind idle clients.
      Controldebugmark("client-refused");
      Tell(client.Get(), BUSY_LINE);
      continue;
    }
    Controldebugmark("client-connected");
    Serve(std::move(client));
  }
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "glyphsafe: control interface not started: %s\n", why.c_str());
  return -1;
}

}  // namespace

void Controldebugmark(const char* text) {
  const t_serverstate& s = Serverstate();
  if (s.debug) Appenddebugline(s.debuglog, text, 0);
}

int Startcontrolserver() {
  t_serverstate& s = Serverstate();
  if (server.started) return 0;
  const char* debug = std::getenv("GSCTL_DEBUG");
  if (!s.ctlfile.empty() && s.ctlfile.size() > PATH_BYTES - 1) return Refuse("control file path too long");
  std::string error;
  s.socketpath = Controlsocketplace(s.pipename, error);
  if (s.socketpath.empty()) return Refuse(error);
  server.listener = Openlistener(s.socketpath, error);
  if (!server.listener.Valid()) return Refuse(error);
  struct stat st {};
  // Remembers which file was bound, so that Stopcontrolserver can tell it from a later one of the
  // same name.
  if (::lstat(s.socketpath.c_str(), &st) == 0) {
    server.socketdev = st.st_dev;
    server.socketino = st.st_ino;
  }
  // Needs the socket path settled above, as the default lies in the socket's folder.
  if (s.ctlfile.empty()) s.ctlfile = Defaultdiscoverypath(Folderof(s.socketpath));
  s.debug = debug != nullptr && debug[0] != '\0';
  if (s.debug) {
    s.debuglog = Folderof(s.ctlfile) + "/" + DEBUGLOG_FILENAME;
    if (!Privatefolder(Folderof(s.ctlfile))) {
      std::fprintf(stderr, "glyphsafe: control interface: no debug log: %s is not a private folder\n",
                   Folderof(s.ctlfile).c_str());
      s.debug = false;
    }
  }
  Controldebugmark("pipe-created");

  server.wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  try {
    // Thrown so that a missing eventfd and a thread that can't start share one cleanup.
    if (!server.wake.Valid()) throw std::system_error(errno, std::generic_category());
    // Cleared before the thread exists; after an earlier stop it is still true and Listen would
    // return at once.
    server.stopping = false;
    server.thread = std::thread(Listen);
  } catch (const std::system_error& e) {
    ::unlink(s.socketpath.c_str());
    server.listener.Reset();
    return Refuse(std::string("cannot start the listener: ") + e.what());
  }
  server.started = true;
  if (Writediscoveryfile(s.ctlfile, s.socketpath, error) != 0) {
    // Clients that know the socket still reach it.
    std::fprintf(stderr, "glyphsafe: control interface: no discovery file: %s\n", error.c_str());
    Markerror("discovery-file-fail", 0);
  }
  return 0;
}

int Controlclientcount() {
  std::lock_guard<std::mutex> guard(server.lock);
  int active = 0;
  // Ended connections stay in the list until the listener reaps them, so they are skipped here.
  for (const auto& c : server.connections) active += c->ended ? 0 : 1;
  return active;
}

void Stopcontrolserver() {
  if (!server.started) return;
  server.stopping = true;
  Wakelistener();
  // Once the listener is joined, nothing adds connections any more and the list taken below is
  // complete.
  server.thread.join();
  std::list<std::unique_ptr<t_connection>> connections;
  {
    std::lock_guard<std::mutex> guard(server.lock);
    connections.swap(server.connections);
  }
  // Shutdown wakes a thread blocked on its socket but keeps the descriptor open, so its number
  // can't be reused while the thread still holds it. All are shut down before the first join, so
  // they finish side by side.
  for (auto& c : connections) ::shutdown(c->fd.Get(), SHUT_RDWR);
  for (auto& c : connections) c->thread.join();
  connections.clear();
  server.listener.Reset();
  // Only our own socket: another server may have taken the name since.
  const std::string& path = Serverstate().socketpath;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && st.st_dev == server.socketdev && st.st_ino == server.socketino) {
    ::unlink(path.c_str());
  }
  Removediscoveryfile(Serverstate().ctlfile);
  // Closed only after the joins, because each connection thread writes to it as its last step.
  server.wake.Reset();
  server.started = false;
  Controldebugmark("server-stopped");
}

}  // namespace gs
