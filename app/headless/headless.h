#pragma once
// The headless program: the main loop without any window, for agents and
// servers; it needs no display and no Qt.

#include <cstdio>

namespace gs {

/// Runs `glyphsafe --headless [--control ...]` to its end and returns the
/// exit code (0 normal end, 1 when the control server cannot start).
int Headlessmain(int argc, char** argv);

/// The usage text of the headless program.
void Headlessusage(std::FILE* out);

}  // namespace gs
