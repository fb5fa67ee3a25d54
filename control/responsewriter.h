#pragma once
// The reply to one request, built by appending text in order on the thread
// that serves the connection (every thread has its own). One reply line:
//
//   {"protocol":1,"ok":true,"cmd":"status","id":7,"result":{...},"elapsed_ms":3}
//   {"protocol":1,"ok":false,"cmd":"","error":{"code":"BAD_REQUEST","message":"..."},"elapsed_ms":0}
//
// "id" only when the request had one of 0 or more. A reply holds at most
// REPLY_CAPACITY - 1 bytes before its line feed, unless a fragment that must
// be whole (the quality map) raises the limit for it. A reply that would pass
// its limit is never sent cut: resp_finish hands out a complete "INTERNAL"
// error reply instead. Numbers are written in the "C" locale.
//
// Use, per request: resp_start(); set g_curcmd and g_curid from the request;
// the handler calls resp_ok_begin(), appends its result members, resp_ok_end(),
// or calls resp_error() alone; then send what resp_finish() returns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gs {

inline constexpr std::size_t REPLY_CAPACITY = 262144;

/// The request's command text, "" when it has none.
extern thread_local std::string g_curcmd;
/// The request's id, -1 when it has none or it is negative.
extern thread_local int g_curid;
/// Tick count (tick_ms) when the request line was complete.
extern thread_local std::uint32_t g_t0;

/// Milliseconds of a monotonic clock, wrapping at 32 bits.
std::uint32_t tick_ms();

/// Starts the reply to a new request on this thread: empties it, restores the
/// standard limit, sets g_t0 to now, g_curcmd to "" and g_curid to -1.
void resp_start();

/// Starts another reply to the request in hand, for a command that streams
/// several lines: empties the reply and restores the standard limit, keeping
/// g_curcmd, g_curid and g_t0.
void resp_restart();

/// Appends `text` unchanged (literal JSON pieces, `true`, `false`).
void rstr(std::string_view text);

/// Appends text formatted by printf rules in the "C" locale. A piece longer
/// than 8191 characters does not fit the formatting buffer and counts as an
/// overflow of the reply.
[[gnu::format(printf, 1, 2)]] void rf(const char* format, ...);

/// Appends `text` as a JSON string: quotes around it, `"` and backslash
/// escaped by a backslash, \n \r \t, every other byte below 0x20 as \u00XX
/// (lowercase hex), well-formed UTF-8 and the other bytes from 0x20 up (0x7F
/// too) unchanged, and each byte that is not part of a well-formed UTF-8
/// character as U+FFFD, so that every reply is UTF-8.
void rjsonstr(std::string_view text);
/// The same for a NUL-terminated text; a null text gives "".
void rjsonstr(const char* text);

/// Appends `value` with `decimals` digits after the point, or `null` when it
/// is not finite (JSON has no infinities or NaN).
void rdouble(double value, int decimals);

/// Starts a success reply: the envelope up to and including `"result":{`.
void resp_ok_begin();

/// Closes a success reply: `},"elapsed_ms":N}` with the milliseconds since g_t0
/// as an unsigned 32-bit difference.
void resp_ok_end();

/// Makes the reply a complete error reply with `code` ("BAD_REQUEST",
/// "UNKNOWN_COMMAND", "NOT_FOUND", "BUSY", "TIMEOUT", "INTERNAL",
/// "NEEDS_CONFIRM", "UNSUPPORTED") and `message`, replacing anything appended
/// before. Written whole whatever the limit: its size follows from the
/// request's command text and the message.
void resp_error(std::string_view code, std::string_view message);
/// The same with one more member of the error object, after "message": the
/// path or key the error is about, as `"path":"/tmp/x"` or `"key":"dpi"`.
void resp_error(std::string_view code, std::string_view message, std::string_view member, std::string_view value);

/// Lets the current reply grow by `bytes` beyond its limit, for a fragment of
/// a size known in advance that must be written whole.
void resp_grow_limit(std::size_t bytes);

/// Ends the reply and hands out the line to send, line feed included; empty
/// when nothing was written. A reply that passed its limit is replaced by the
/// error reply "INTERNAL" "reply too large". The view stays valid until the
/// next resp_start on this thread.
std::string_view resp_finish();

}  // namespace gs
