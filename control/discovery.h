#pragma once
// The discovery file that tells clients where the server listens, and the
// debug log beside it. Both are opened without following links, mode 0600.
//
//   {
//    "protocol": 1,
//    "pipe": "/run/user/1000/GlyphsafeControl",
//    "pid": 4242,
//    "build": "glyphsafe-1.10-ctl-20261220a",
//    "started": "2026-12-20T12:34:56"
//   }

#include <string>

namespace gs {

/// Where the discovery file goes when no option names it: beside the socket,
/// in `socketfolder` (never beside the executable).
std::string Defaultdiscoverypath(const std::string& socketfolder);

/// True when the discovery file at `path` names this process in "pid".
bool Discoveryfileisours(const std::string& path);
/// Removes the discovery file at `path` when it still names this process.
void Removediscoveryfile(const std::string& path);

/// Writes the discovery file for the socket at `socketpath` to a temporary
/// file beside `path` and renames it over `path`. Returns 0, or -1 with the
/// reason in `error`.
int Writediscoveryfile(const std::string& path, const std::string& socketpath, std::string& error);

/// Appends one line "TICK MARK err=ERROR" to the log at `logpath`, opening and
/// closing it for the entry. Failures are ignored.
void Appenddebugline(const std::string& logpath, const char* mark, unsigned long error);

/// The folder part of `path` ("." when it has none).
std::string Folderof(const std::string& path);

}  // namespace gs
