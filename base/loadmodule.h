#pragma once
// Parts of the program whose libraries are large (the scan formats' readers,
// the cryptography, folder archives) live in modules of their own, loaded
// when a job first needs them, so that a program that needs none of them
// never maps those libraries. A module is found beside the program: in the
// installed tree's library folder, or in ../lib/glyphsafe (the build tree,
// also ../../lib/glyphsafe for tests), else in the build tree's folder; the
// environment variable the caller names, when set, names the file instead.

#include <mutex>
#include <string>

namespace gs {

/// Loads the module file `name` and returns what its entry `entry` (a
/// function without arguments returning a pointer) returns: the module's
/// table. Null when it cannot be loaded or has no such entry, with the
/// reason, naming the file, in `why`. Any thread; a module once loaded
/// stays (what it made keeps its code in it).
const void* Loadmodule(const char* name, const char* entry, const char* envname, std::string& why);

/// A module's table once loaded, or null and why not.
template <typename T>
struct t_loadedmodule {
  const T* module = nullptr;
  std::string why;
};

/// Loads the module whose table is a `T` on the first call, then calls
/// `loaded` (when given) with what came back; later calls return the same.
/// One place in the program loads each kind of table.
template <typename T>
const t_loadedmodule<T>& Loadmoduleonce(const char* name, const char* entry, const char* envname,
                                        void (*loaded)(const T* module) = nullptr) {
  static std::once_flag once;
  static t_loadedmodule<T> result;
  std::call_once(once, [&] {
    result.module = static_cast<const T*>(Loadmodule(name, entry, envname, result.why));
    if (loaded != nullptr) loaded(result.module);
  });
  return result;
}

}  // namespace gs
