#pragma once
// SANE backends cancel their reader threads asynchronously. A thread caught
// while the loader binds one of its symbols lazily ends with the loader's lock
// held, and the next dlclose (closing the scanner manager) hangs for ever.
// With every symbol bound at load time that moment never comes.

namespace gs {

/// Starts the program again, once, with LD_BIND_NOW set, unless it is set
/// already. Call first thing in main, before any thread exists. Returns only
/// when the program runs on as it is (set already, or exec failed).
void Bindsymbolsatload(char** argv);

}  // namespace gs
