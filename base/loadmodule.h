#pragma once
// Parts of the program whose libraries are large (the scan formats' readers,
// the cryptography, folder archives) live in modules of their own, loaded
// when a job first needs them, so that a program that needs none of them
// never maps those libraries. A module is found beside the program: in the
// installed tree's library folder, or in ../lib/glyphsafe (the build tree,
// also ../../lib/glyphsafe for tests), else in the build tree's folder; the
// environment variable the caller names, when set, names the file instead.

#include <string>

namespace gs {

/// Loads the module file `name` and returns what its entry `entry` (a
/// function without arguments returning a pointer) returns: the module's
/// table. Null when it cannot be loaded or has no such entry, with the
/// reason, naming the file, in `why`. Any thread; a module once loaded
/// stays (what it made keeps its code in it).
const void* Loadmodule(const char* name, const char* entry, const char* envname, std::string& why);

}  // namespace gs
