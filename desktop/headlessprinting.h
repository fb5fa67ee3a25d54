#pragma once
// The printer of glyphsafe --headless: Qt's printing support on the offscreen
// platform, so a confirmed control "print" reaches the default printer with
// no display and no window.

#include <functional>

namespace gs {

/// Runs `run` with a Qt GUI application on the offscreen platform and the
/// default printer and print job port filled in; returns run's exit code.
/// Main thread, after the signal watcher has started.
int Runwithprinting(int& argc, char** argv, const std::function<int()>& run);

}  // namespace gs
