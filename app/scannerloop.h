#pragma once
// The scanner in the main loop: loaded at start-up, given a turn while a
// source is enabled, closed at shut-down.

namespace gs {

/// Start-up: state 1, then loads the scanner library (state 2 when found)
/// and lets the reader thread wake the loop when a transfer ends.
void Startscanner();

/// The loop's turn while a source is enabled: completes a transfer that has
/// ended (or run out of time) and hands its picture to the decoder, or to
/// the decoder's next idle moment when it is busy. With nothing else to do
/// it waits a moment for the reader instead of spinning.
void Scannerturn();

/// Shut-down: closes the manager, then unloads the library.
void Closescannermanager();
void Closescannerlibrary();

}  // namespace gs
