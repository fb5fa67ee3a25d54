#pragma once
// One connection of the control server: lines in, one reply line out per
// request, strictly in order.
//
// Framing: reads of up to 16384 bytes; a line ends at a line feed, a carriage
// return before it is dropped, empty lines get no reply; a line longer than
// 1048575 bytes is answered BAD_REQUEST unread (only its first 1048575 bytes
// are held, the rest is dropped until its line feed), and so is a line of
// more than JV_MAX_VALUES values. Text after the first JSON value of a line
// is ignored.

#include <cstddef>
#include <string_view>

namespace gs {

inline constexpr std::size_t READ_BYTES = 16384;
inline constexpr std::size_t LINE_LIMIT = 1048575;

/// Serves the client on socket `fd` until it leaves, a reply cannot be sent,
/// or the socket is shut down. Afterwards ends the program when the client's
/// last request was a confirmed "quit" (its reply sent first).
void serve_pipe(int fd);

/// For a command that streams: sends `line` on the connection this thread
/// serves at once, ahead of the reply to the request in hand. False when the
/// client is gone (or this thread serves no connection).
bool Sendnow(std::string_view line);

/// Waits at most `ms` for the client of this thread's connection to hang up,
/// or for the server to shut the connection; true when it did (or this thread
/// serves no connection). Bytes the client sends meanwhile are left unread.
bool Clienthungup(int ms);

}  // namespace gs
