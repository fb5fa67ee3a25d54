#pragma once
// Choosing where a restored file goes.

#include <string>
#include <string_view>

#include "base/shellhooks.h"

namespace gs {

/// Name used when the stored name leaves nothing usable.
inline constexpr const char* DEFAULT_OUTNAME = "decoded.bin";

/// Turns a file name read from paper into one that can only name a file inside
/// the folder it is joined to: at most 31 characters up to the first NUL, with
/// '/', '\\' and control characters replaced by '_', a leading ".." turned
/// into "__" and any other leading '.' into '_' (a name from paper never makes
/// a hidden file), and "decoded.bin" for a name that is empty or only dots.
std::string Safefilename(std::string_view stored);

/// Picks the path of a restored file called `name` (at most 64 characters, not
/// necessarily terminated) into `outfile`. With `gs_auto_outfile` set no one is
/// asked: a directory there (existing, or ending in '/') receives the file
/// under its name made safe, any other path is used as it stands; a file
/// already there is never replaced (`existing` = nextfree). Otherwise
/// `outfile` is proposed as its own folder plus the safe name and the front
/// end's askoutfile hook is asked; `existing` is then what the front end says
/// (askoutfileexisting).
/// Returns 0 when `outfile` holds the path, -1 when the question was cancelled
/// or no front end can ask (outfile then keeps the proposal).
int Selectoutfile(const char* name, Existingfile* existing = nullptr);

}  // namespace gs
