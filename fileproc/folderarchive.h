#pragma once
// A folder kept on paper as one file: a pax tar archive of the folder, named
// "FOLDER.tar", whose first entry (the folder itself) carries the extended
// attribute "user.glyphsafe.folder". A ".tar" file someone encodes stays a
// file; only an archive with that mark is unpacked again, into a new folder,
// entry by entry and never outside it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace gs {

/// Extended attribute on the folder's own entry that tells a folder archive.
inline constexpr const char* FOLDER_MARK = "user.glyphsafe.folder";

/// Writes the folder `dir` (its name, times and modes, and those of
/// everything in it; links as links) as a marked pax archive to `fd`,
/// entries named "NAME/..." with NAME the folder's own name. Sockets, FIFOs
/// and devices are left out, each passed to `skipped`. Returns 0, or -1 with
/// `error` naming the path.
int Packfolder(const std::string& dir, int fd, const std::function<void(const std::string& path)>& skipped,
               std::string& error);

/// True when `content`, stored as `name`, is a folder archive: the name ends
/// in ".tar" and the first entry is a pax entry carrying the mark.
bool Isfolderarchive(std::string_view name, std::span<const std::uint8_t> content);

struct t_unpacked {
  int entries = 0;  // extracted
  int refused = 0;  // refused one by one (see Unpackfolder)
  std::string error;  // set when the archive itself could not be read
};

/// Unpacks the folder archive `content` into the new folder `target`
/// (created here; it must not exist). Refused, each with its reason given
/// to `refused`: absolute names, names with "..", names outside the
/// archive's folder, links leading outside it, hard links, devices, FIFOs
/// and sockets, and anything that would replace or write through what is
/// already there (libarchive's secure-extract checks). Times and modes are
/// restored, owners are not.
t_unpacked Unpackfolder(std::span<const std::uint8_t> content, const std::string& target,
                        const std::function<void(const std::string& entry, const std::string& reason)>& refused);

}  // namespace gs
