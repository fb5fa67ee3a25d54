/*
 * Finds a module file, loads it and asks its entry function for the module's table. The candidate
 * paths are tried in order, and the first file that exists decides the result, whether it loads or
 * not. The handle is not closed, because the returned table belongs to the loaded module.
 */
#include "base/loadmodule.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace gs {

const void* Loadmodule(const char* name, const char* entry, const char* envname, std::string& why) {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    why = std::string(name) + ": the program's folder is unknown";
    return nullptr;
  }
  const std::filesystem::path bin = program.parent_path();
  // A program copied out of the build tree (as tests do) still finds the
  // build's module.
  std::vector<std::filesystem::path> files = {bin / GS_MODULE_RELDIR / name, bin / "../lib/glyphsafe" / name,
                                              bin / "../../lib/glyphsafe" / name,
                                              std::filesystem::path(GS_BUILD_MODULEDIR) / name};
  // A non-empty variable replaces the whole list, so a wrong path there does not fall back to the
  // usual folders.
  if (const char* chosen = std::getenv(envname); chosen != nullptr && chosen[0] != '\0') files = {chosen};
  for (const std::filesystem::path& file : files) {
    if (!std::filesystem::exists(file, ec)) continue;
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // A file that exists but does not load ends the search, so its reason is not lost behind a
      // later candidate.
      const char* e = ::dlerror();
      why = e != nullptr ? e : std::string(name) + ": dlopen failed";
      return nullptr;
    }
    auto table = reinterpret_cast<const void* (*)()>(::dlsym(handle, entry));
    const void* loaded = table != nullptr ? table() : nullptr;
    if (loaded == nullptr) why = std::string(name) + " has no entry " + entry;
    return loaded;
  }
  why = std::string(name) + " not found beside the program";
  return nullptr;
}

}  // namespace gs
