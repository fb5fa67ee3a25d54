#pragma once
// The "C" locale as a handle, for reading and writing numbers on the control
// interface: JSON has a decimal point whatever LC_NUMERIC the user runs with.

#include <locale.h>

namespace gs {

/// The process's one "C" locale handle, made on first use and never freed.
/// (locale_t)0 only when the C library cannot make it (out of memory).
locale_t Clocale();

}  // namespace gs
