#pragma once
// The control server: a Unix domain socket on which local clients of our own
// user send one JSON request per line and read one reply line per request.
//
//   socket     $XDG_RUNTIME_DIR/NAME, else /tmp/glyphsafe-UID/NAME (a folder
//              of ours, mode 0700); the socket has mode 0600 and a peer of any
//              other uid is closed at once
//   discovery  "Glyphsafe-control.json" beside the socket, or where
//              --control-file says; names the socket in "pipe"; removed at
//              the end while it still names this process
//   debug log  "Glyphsafe-control-debug.log" beside the discovery file, when
//              the environment variable GSCTL_DEBUG is set and not empty
//
// Options: --control, --control=NAME, --pipe=NAME, --pipe NAME,
// --control-file=PATH, --control-file PATH (the last of a kind wins).

#include <string>

namespace gs {

/// The socket's name when no option gives one.
inline constexpr const char* DEFAULT_PIPENAME = "GlyphsafeControl";
/// File names of the discovery file and the debug log.
inline constexpr const char* DISCOVERY_FILENAME = "Glyphsafe-control.json";
inline constexpr const char* DEBUGLOG_FILENAME = "Glyphsafe-control-debug.log";
/// Connections served at once; further clients wait until one ends.
inline constexpr int MAX_CONNECTIONS = 255;

/// Reads the control options from the command line (argv[1] on), starting
/// from the defaults; tokens that match no option are left alone. Values are kept whole: a name or path that
/// does not fit is refused by Startcontrolserver, never cut.
void Controlparsecommandline(int argc, const char* const* argv);

/// True when the command line switched the interface on.
bool Controlisenabled();

/// Makes the socket (bind and listen), then writes the discovery file and
/// starts the listener thread. Returns 0, or -1 after saying why on stderr
/// (no discovery file is written then). Main thread, once.
int Startcontrolserver();

/// Closes the listener and every connection, joins their threads and removes
/// the socket file. Harmless when the server never started.
void Stopcontrolserver();

/// The clients connected now. Any thread.
int Controlclientcount();

/// Writes `text` as a line "TICK TEXT err=0" to the debug log when it is on.
/// Any thread.
void Controldebugmark(const char* text);

/// The socket's name as given (NAME), its full path, and the discovery
/// file's path (the latter two empty before Startcontrolserver).
const std::string& Controlpipename();
const std::string& Controlsocketpath();
const std::string& Controlfilepath();

}  // namespace gs
