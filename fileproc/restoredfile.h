#pragma once
// Writing a restored file so that nothing is lost and nothing replaced by
// accident: the content goes to a temporary file in the target folder, and
// only a complete, flushed file gets the name, in one atomic step that never
// replaces what appeared meanwhile.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/shellhooks.h"
#include "base/temporaryfile.h"

namespace gs {

/// Part of the refusal text for a name that is taken, for front ends that
/// want to add how to replace it.
inline constexpr const char* EXISTS_TEXT = "already exists";

/// `path` with " (n)" before the extension of its last component:
/// "out/report (1).txt", "out/README (2)", "out/.cfg (1)".
std::string Numberedpath(const std::string& path, int n);

/// Writes `content` under `path` with the stored time (access and
/// modification) and read-only state. Only a regular file is ever replaced:
/// with `existing` = replace, the one found under the name before writing;
/// refuse keeps a file that is there before anything is written; nextfree,
/// and a name taken while writing, go to the next free name. `path` is left holding the name used.
/// Returns 0, or -1 after one report: "Unable to create file: NAME already
/// exists", "Unable to create file: NAME is not a regular file", "Unable to
/// create file: REASON" (no temporary file, or no name could be given), "I/O
/// error: REASON" (a write or the final flush failed). On failure nothing
/// is left behind and a file that was there is untouched.
int Writerestoredfile(std::string& path, std::span<const std::uint8_t> content, std::uint64_t modified,
                      int attributes, Existingfile existing);

/// Gives the finished temporary file `temp` the name `path` (the last step of
/// Writerestoredfile). Only `replaceable`, the file the user agreed to
/// replace, is replaced, and only if the name still stands for it; anything
/// else under the name is kept and the next free name taken. `path` is left
/// holding the name used. Returns 0, or -1 after reporting "Unable to create
/// file: REASON" (`temp` is then still there).
int Publishrestoredfile(const std::string& temp, std::string& path, std::optional<t_fileid> replaceable);

}  // namespace gs
