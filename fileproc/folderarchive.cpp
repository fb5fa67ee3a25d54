// Folder archives through their module, loaded when a folder is first packed
// or a restored file may be one.

#include "fileproc/folderarchive.h"

#include "base/loadmodule.h"
#include "base/status.h"
#include "fileproc/foldermodule.h"

namespace gs {
namespace {

const t_loadedmodule<t_foldermodule>& Loaded() {
  return Loadmoduleonce<t_foldermodule>(FOLDERMODULE_NAME, FOLDERMODULE_ENTRY, FOLDERMODULE_ENV);
}

bool Endsintar(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".tar"; }

}  // namespace

int Packfolder(const std::string& dir, int fd, const std::function<void(const std::string& path)>& skipped,
               std::string& error) {
  const t_loadedmodule<t_foldermodule>& l = Loaded();
  if (l.module == nullptr) {
    error = dir + ": folders cannot be packed: " + l.why;
    return -1;
  }
  return l.module->pack(dir, fd, skipped, error);
}

bool Isfolderarchive(std::string_view name, std::span<const std::uint8_t> content) {
  // Only a ".tar" may be one: any other file never loads the module.
  if (!Endsintar(name)) return false;
  const t_loadedmodule<t_foldermodule>& l = Loaded();
  if (l.module == nullptr) {
    // Kept as the archive it is: nothing is lost, and tar unpacks it.
    const std::string text = std::string(name) + " is kept as it is, not unpacked: " + l.why;
    Reporterror(text.c_str());
    return false;
  }
  return l.module->isarchive(name, content);
}

t_unpacked Unpackfolder(std::span<const std::uint8_t> content, const std::string& target,
                        const std::function<void(const std::string& entry, const std::string& reason)>& refused) {
  const t_loadedmodule<t_foldermodule>& l = Loaded();
  if (l.module == nullptr) {
    t_unpacked u;
    u.error = l.why;
    return u;
  }
  return l.module->unpack(content, target, refused);
}

}  // namespace gs
