#pragma once
// A page bitmap or PDF written under a temporary beside its name and given
// the name only when complete: a stopped or failed job leaves what was
// there, a link planted at the name is never followed, and an existing file
// is replaced only when the job was told to.

#include <optional>
#include <string>

#include "base/temporaryfile.h"

namespace gs {

/// How opening or finishing an output ended.
enum class Outputresult { ok, exists, notregular, cannotcreate, cannotwrite };

class Outputfile {
 public:
  /// Looks at `path` and creates the temporary: exists when a file is there
  /// and `replace` is false, notregular for a link, folder, device or FIFO,
  /// cannotcreate (with `Error`) when no temporary can be made.
  Outputresult Open(const std::string& path, bool replace);
  int Fd() const { return temp.Fd(); }
  /// Gives the file its name (flushed to the disk first when it replaces a
  /// file); exists when something else took the name meanwhile. Nothing is
  /// left behind on failure.
  Outputresult Commit();
  /// errno of the last failure, 0 when none.
  int Error() const { return error; }

 private:
  Temporaryfile temp;
  std::string name;
  std::optional<t_fileid> replaceable;
  int error = 0;
};

/// "WHAT: PATH already exists" and the like, naming the path and the reason.
std::string Outputfailuretext(const char* what, const std::string& path, Outputresult result, int error);

}  // namespace gs
