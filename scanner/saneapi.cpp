#include "scanner/saneapi.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "scanner/unwinderready.h"

namespace gs {

const char* sanelibraryname = "libsane.so.1";

namespace {

void* library = nullptr;

template <typename F>
bool Resolve(F& entry, const char* name) {
  // dlsym gives an object pointer; POSIX guarantees it converts to a function pointer.
  entry = reinterpret_cast<F>(::dlsym(library, name));
  return entry != nullptr;
}

}  // namespace

t_saneapi& Saneapi() {
  static t_saneapi api{};
  return api;
}

bool Loadsanelibrary() {
  if (library != nullptr) return true;
  // GLYPHSAFE_SANE_LIBRARY names another library in the system's library
  // path (a plain file name only), such as one that is not there: a program
  // without a scanner, for tests.
  const char* name = sanelibraryname;
  if (const char* other = std::getenv("GLYPHSAFE_SANE_LIBRARY");
      other != nullptr && other[0] != '\0' && std::strchr(other, '/') == nullptr) {
    name = other;
  }
  Loadthreadunwinder();
  library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  t_saneapi api{};
  const bool all = Resolve(api.init, "sane_init") && Resolve(api.exit, "sane_exit") &&
                   Resolve(api.get_devices, "sane_get_devices") && Resolve(api.open, "sane_open") &&
                   Resolve(api.close, "sane_close") &&
                   Resolve(api.get_option_descriptor, "sane_get_option_descriptor") &&
                   Resolve(api.control_option, "sane_control_option") &&
                   Resolve(api.get_parameters, "sane_get_parameters") && Resolve(api.start, "sane_start") &&
                   Resolve(api.read, "sane_read") && Resolve(api.cancel, "sane_cancel");
  if (!all) {
    Unloadsanelibrary();
    return false;
  }
  Saneapi() = api;
  return true;
}

void Unloadsanelibrary() {
  Saneapi() = t_saneapi{};
  if (library != nullptr) ::dlclose(library);
  library = nullptr;
}

bool Sanelibraryloaded() { return library != nullptr; }

}  // namespace gs
