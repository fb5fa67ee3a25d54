#include "control/responsewriter.h"

#include <cmath>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/jsonstring.h"
#include "control/clocale.h"

namespace gs {

thread_local std::string g_curcmd;
thread_local int g_curid = -1;
thread_local std::uint32_t g_t0 = 0;

namespace {

constexpr std::size_t STANDARD_LIMIT = REPLY_CAPACITY - 1;  // the line feed takes the last byte
constexpr std::size_t NO_LIMIT = SIZE_MAX;

struct Replystate {
  std::string text;
  std::size_t limit = STANDARD_LIMIT;
  bool overflow = false;  // a piece did not fit: the reply is replaced at the finish
};

thread_local Replystate reply;

bool Appendraw(std::string_view piece) {
  try {
    reply.text.append(piece);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// Appends within the limit. A piece that does not fit is dropped and marks
// the overflow; everything after it is dropped as well.
void Put(std::string_view piece) {
  if (reply.overflow) return;
  if (reply.text.size() > reply.limit || piece.size() > reply.limit - reply.text.size() || !Appendraw(piece)) {
    reply.overflow = true;
  }
}

void Openenvelope(bool ok) {
  Put(ok ? "{\"protocol\":1,\"ok\":true,\"cmd\":" : "{\"protocol\":1,\"ok\":false,\"cmd\":");
  rjsonstr(std::string_view(g_curcmd));
  if (g_curid >= 0) rf(",\"id\":%d", g_curid);
}

void Writeerror(std::string_view code, std::string_view message, std::string_view member = {},
                std::string_view value = {}) {
  reply.text.clear();
  reply.overflow = false;
  const std::size_t limit = std::exchange(reply.limit, NO_LIMIT);
  Openenvelope(false);
  Put(",\"error\":{\"code\":");
  rjsonstr(code);
  Put(",\"message\":");
  rjsonstr(message);
  if (!member.empty()) {
    Put(",");
    rjsonstr(member);
    Put(":");
    rjsonstr(value);
  }
  resp_ok_end();
  reply.limit = limit;
}

}  // namespace

std::uint32_t tick_ms() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void resp_start() {
  // A grown reply (a large quality map) gives its memory back.
  if (reply.text.capacity() > 2 * REPLY_CAPACITY) std::string().swap(reply.text);
  reply.text.clear();
  try {
    reply.text.reserve(REPLY_CAPACITY);
  } catch (const std::bad_alloc&) {
    // Appending allocates as it goes, or overflows.
  }
  reply.limit = STANDARD_LIMIT;
  reply.overflow = false;
  g_t0 = tick_ms();
  g_curcmd.clear();
  g_curid = -1;
}

void resp_restart() {
  const std::string cmd = g_curcmd;
  const int id = g_curid;
  const std::uint32_t t0 = g_t0;
  resp_start();
  g_curcmd = cmd;
  g_curid = id;
  g_t0 = t0;
}

void rstr(std::string_view text) { Put(text); }

void rf(const char* format, ...) {
  char piece[8192];
  va_list args;
  va_start(args, format);
  const locale_t c = Clocale();
  const locale_t old = c != static_cast<locale_t>(0) ? ::uselocale(c) : static_cast<locale_t>(0);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  if (c != static_cast<locale_t>(0)) ::uselocale(old);
  va_end(args);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof piece) {
    reply.overflow = true;  // cut text would break the reply's syntax
    return;
  }
  Put(std::string_view(piece, static_cast<std::size_t>(n)));
}

void rjsonstr(std::string_view text) {
  thread_local std::string quoted;  // kept between calls: no allocation per string
  quoted.clear();
  Appendjsonstring(quoted, text);
  Put(quoted);
}

void rjsonstr(const char* text) { rjsonstr(text != nullptr ? std::string_view(text) : std::string_view()); }

void rdouble(double value, int decimals) {
  if (!std::isfinite(value)) {
    Put("null");
    return;
  }
  rf("%.*f", decimals, value);
}

void resp_ok_begin() {
  Openenvelope(true);
  Put(",\"result\":{");
}

void resp_ok_end() {
  const std::uint32_t elapsed = tick_ms() - g_t0;  // wraps with the tick count
  rf("},\"elapsed_ms\":%lu}", static_cast<unsigned long>(elapsed));
}

void resp_error(std::string_view code, std::string_view message) { Writeerror(code, message); }

void resp_error(std::string_view code, std::string_view message, std::string_view member, std::string_view value) {
  Writeerror(code, message, member, value);
}

void resp_grow_limit(std::size_t bytes) {
  reply.limit = reply.limit > NO_LIMIT - bytes ? NO_LIMIT : reply.limit + bytes;
}

std::string_view resp_finish() {
  if (!reply.overflow && reply.text.empty()) return {};
  if (reply.overflow || !Appendraw("\n")) {
    Writeerror("INTERNAL", "reply too large");
    if (reply.overflow || !Appendraw("\n")) {
      // Not even an error echoing the command fits in memory: leave the command out.
      std::string cmd = std::exchange(g_curcmd, std::string());
      Writeerror("INTERNAL", "reply too large");
      Appendraw("\n");
      g_curcmd = std::move(cmd);
    }
  }
  return reply.text;
}

}  // namespace gs
