#include "encoder/outputfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace gs {

Outputresult Outputfile::Open(const std::string& path, bool replace) {
  name = path;
  replaceable.reset();
  t_fileid id{};
  switch (Lookat(path, id, error)) {
    case Existing::none:
      break;
    case Existing::regular:
      if (!replace) return Outputresult::exists;
      replaceable = id;
      break;
    case Existing::other:
      return error != 0 ? Outputresult::cannotcreate : Outputresult::notregular;
  }
  error = temp.Create(path);
  return error == 0 ? Outputresult::ok : Outputresult::cannotcreate;
}

Outputresult Outputfile::Commit() {
  // The temporary was private while it was written; the file gets the mode
  // of any new file.
  (void)::fchmod(temp.Fd(), Newfilemode());
  // A file that replaces another must be on the disk before it takes the
  // name, or a crash could leave neither; a new name risks nothing the user
  // had, and pages are many: they skip the wait.
  error = replaceable ? temp.Flush() : 0;
  if (error != 0) return Outputresult::cannotwrite;
  error = replaceable ? temp.Replace(name, *replaceable) : temp.Linkas(name);
  if (error == EEXIST) return Outputresult::exists;
  return error == 0 ? Outputresult::ok : Outputresult::cannotcreate;
}

std::string Outputfailuretext(const char* what, const std::string& path, Outputresult result, int error) {
  std::string text = std::string(what) + ": " + path;
  switch (result) {
    case Outputresult::ok:
      break;
    case Outputresult::exists:
      text += " already exists";
      break;
    case Outputresult::notregular:
      text += " is not a regular file";
      break;
    case Outputresult::cannotcreate:
    case Outputresult::cannotwrite:
      text += ": ";
      text += std::strerror(error != 0 ? error : EIO);
      break;
  }
  return text;
}

}  // namespace gs
