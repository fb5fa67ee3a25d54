#pragma once
// Where the control socket lives and how it is made, safely: a folder only we
// can enter, a socket only we can open, and never the socket of a live server
// taken over.

#include <string>

#include "base/uniquefd.h"

namespace gs {

/// The socket path for `name`: $XDG_RUNTIME_DIR/NAME when that variable is set
/// and not empty, else /tmp/glyphsafe-UID/NAME, the folder made with mode 0700
/// when missing and accepted only when it is a folder (not a link) owned by
/// us that no one else may enter. `name` must be a plain file name (not empty,
/// no '/', not "." or "..") and the whole path must fit a socket address.
/// Returns the path, or an empty text and the reason in `error`.
std::string Controlsocketplace(const std::string& name, std::string& error);

/// Binds a listening stream socket of mode 0600 at `path`. A stale socket of
/// ours is replaced; a path where a server answers, or that is no socket, is
/// refused. Returns the listening descriptor, or an invalid one and the
/// reason in `error`.
Uniquefd Openlistener(const std::string& path, std::string& error);

/// True when `fd`'s peer runs under our own uid.
bool Peerisours(int fd);

}  // namespace gs
