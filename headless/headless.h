#pragma once
// The headless program: the main loop without any window, for agents and
// servers; it needs no display. The program around it may lend it a
// printing system (the Qt program does, on a platform with no screen).

#include <cstdio>
#include <functional>

namespace gs {

/// Wraps the run of the main loop: sets up what must live as long as the run
/// (and must start after the signal watcher), calls `run`, and returns its
/// exit code.
using Headlesshost = std::function<int(const std::function<int()>& run)>;

/// Runs `glyphsafe --headless [--control ...]` to its end and returns the
/// exit code (0 normal end, 1 when the control server cannot start). With no
/// `host` there is no printer.
int Headlessmain(int argc, char** argv, const Headlesshost& host = {});

/// The usage text of the headless program.
void Headlessusage(std::FILE* out);

}  // namespace gs
