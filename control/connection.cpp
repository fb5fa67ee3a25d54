#include "control/connection.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "app/mainloop.h"
#include "control/dispatch.h"
#include "control/jobcommands.h"
#include "control/jsonreader.h"
#include "control/responsewriter.h"
#include "control/server.h"

namespace gs {
namespace {

thread_local int servedfd = -1;  // the connection this thread serves

// Sends all of `reply`; a client that left gives an error, never a signal.
bool Sendall(int fd, std::string_view reply) {
  while (!reply.empty()) {
    const ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    reply.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Handle(const std::string& line, bool overlong) {
  if (overlong) return resp_error("BAD_REQUEST", "request line longer than 1048575 bytes");
  const char* cursor = line.c_str();
  bool toomany = false;
  std::optional<jv> request = jparse_value(cursor, JV_MAX_VALUES, &toomany);
  if (toomany) return resp_error("BAD_REQUEST", "request holds more than 65536 values");
  if (!request || request->type != JV_OBJECT) {
    resp_error("BAD_REQUEST", "line is not a valid JSON object");
    return;
  }
  if (auto cmd = jstring_param(jget(&*request, "cmd"))) g_curcmd = *cmd;
  if (auto id = jnumber_param(jget(&*request, "id")); id && *id >= 0) g_curid = *id;
  Dispatchrequest(*request);
}

// Answers one complete line. False when the reply could not be sent.
bool Answer(int fd, std::string& line, bool overlong) {
  if (!overlong && !line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return true;
  resp_start();
  try {
    Handle(line, overlong);
  } catch (const std::exception&) {
    resp_error("INTERNAL", "out of memory");
  }
  return Sendall(fd, resp_finish());
}

// Waits for the client's next bytes. False when it stayed silent for the idle
// time with no job of its own running: it is told so, and the connection ends.
bool Waitforclient(int fd) {
  const int idle_ms = Controlidleseconds() * 1000;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, idle_ms);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the read tells what came
    if (ready == 0 && !Ownjobrunning()) break;
  }
  resp_start();
  resp_error("TIMEOUT", "connection idle for " + std::to_string(Controlidleseconds()) + " s; closed");
  Sendall(fd, resp_finish());
  Controldebugmark("client-idle");
  return false;
}

}  // namespace

bool Sendnow(std::string_view line) { return servedfd >= 0 && Sendall(servedfd, line); }

bool Clienthungup(int ms) {
  if (servedfd < 0) return true;
  pollfd p{servedfd, POLLRDHUP, 0};  // not POLLIN: a request sent meanwhile waits its turn
  const int ready = ::poll(&p, 1, ms);
  return ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void serve_pipe(int fd) {
  servedfd = fd;
  std::string line;
  bool overlong = false;  // the line passed LINE_LIMIT: its rest is dropped
  char buffer[READ_BYTES];
  bool open = true;
  while (open) {
    if (!Waitforclient(fd)) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client has gone; a partial line is dropped
    std::string_view rest(buffer, static_cast<std::size_t>(n));
    while (open && !rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      if (piece.size() > LINE_LIMIT - line.size()) overlong = true;
      if (line.size() < LINE_LIMIT) line.append(piece.substr(0, LINE_LIMIT - line.size()));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
      open = Answer(fd, line, overlong);
      line.clear();
      overlong = false;
      if (line.capacity() > 2 * READ_BYTES) std::string().swap(line);
      if (Takequitrequest()) {
        Controldebugmark("quit");
        Postquit();
      }
    }
  }
  servedfd = -1;
}

}  // namespace gs
