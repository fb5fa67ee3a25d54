#pragma once
// A file written under no name, or a temporary one, in its target folder and
// given its name only once it is complete: a stopped, failed or killed write
// neither leaves a part of a file nor spoils what was under the name.
//
// Where the file system has them, the file is made with O_TMPFILE and named
// with linkat, so a killed process leaves nothing behind. Elsewhere it is a
// ".glyphsafe-XXXXXX" file beside the name, locked (flock) while it is
// written; such a temporary left by a killed process is swept from the folder
// by the next write there (ours by name and owner, older than this program,
// and unlocked).

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/uniquefd.h"

namespace gs {

/// Prefix of the named temporaries; six characters follow.
inline constexpr const char* TEMPORARY_PREFIX = ".glyphsafe-";

/// Which file a name stood for when it was looked at.
struct t_fileid {
  std::uint64_t dev;
  std::uint64_t ino;
};

class Temporaryfile {
 public:
  Temporaryfile() = default;
  Temporaryfile(const Temporaryfile&) = delete;
  Temporaryfile& operator=(const Temporaryfile&) = delete;
  /// A temporary not given its name goes with it.
  ~Temporaryfile();

  /// Creates the temporary in the folder of `path` (the current folder when
  /// it has none), readable by the owner alone until it is complete, after
  /// sweeping that folder once per process. Returns 0 or an errno value.
  int Create(const std::string& path);
  int Fd() const { return fd_.Get(); }
  /// Flushes the data to the disk: a full disk may show only here.
  /// Returns 0 or an errno value.
  int Flush();
  /// Gives the file the name `path` if nothing is under it (EEXIST otherwise).
  /// Returns 0 or an errno value; the descriptor is closed on success.
  int Linkas(const std::string& path);
  /// Gives the file the name `path` in place of the file `replaceable`, and
  /// only while the name still stands for it (EEXIST otherwise: something
  /// else took it). Returns 0 or an errno value.
  int Replace(const std::string& path, const t_fileid& replaceable);

 private:
  int Nameit();
  Uniquefd fd_;
  std::string folder_;  // with its trailing '/', or empty
  std::string named_;   // the temporary's name, when it has one
};

/// An open regular file under `path`, or a refusal: what a write under the
/// name would meet.
enum class Existing { none, regular, other };

/// Looks at `path` without following a link: nothing there, a regular file
/// (its id in `id`), or something else (a link, folder, device, FIFO...).
/// `error` gets errno when the look itself failed for another reason than
/// "nothing there" (an unreadable folder, say); the result is then `other`.
Existing Lookat(const std::string& path, t_fileid& id, int& error);

/// The permissions a new file of this process gets (0666 less the umask),
/// for a temporary (made 0600) once it is complete.
mode_t Newfilemode();

/// Removes the stale temporaries of this user in `folder` ("" for the current
/// one): ours by name and owner, regular files, last changed before this
/// program started and locked by no one. Returns how many went.
int Sweeptemporaries(const std::string& folder);

}  // namespace gs
