#pragma once
// glibc loads its stack unwinder the first time a thread exits or is
// cancelled, and holds the loader's lock while it does. A SANE backend
// cancels its own reader thread asynchronously; if that first load is under
// way in the reader at that moment, the reader dies holding the lock and
// every later dlopen or dlclose (sane_exit among them) hangs for good.

namespace gs {

/// Has the unwinder loaded now, once per process, by a thread that exits at
/// once. Call before any backend can start a thread.
void Loadthreadunwinder();

}  // namespace gs
