#pragma once
// Scanning in the five-state model the rest of the program knows (twainstate),
// over SANE:
//
//   1  no scanner library (libsane.so.1 missing, or an entry point missing)
//   2  library loaded
//   3  manager open (sane_init done)
//   4  a source (SANE device) open
//   5  source enabled: a reader thread is taking a picture from it
//
// Sources are SANE device names ("test:0"), matched case-insensitively. Every
// function runs on the main thread and returns 0 on success, -1 on failure;
// those that need the manager open it on demand from state 2.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gs {

inline constexpr std::size_t SCAN_NAME_BYTES = 64;
inline constexpr std::size_t SCAN_LIST_BYTES = 1024;
inline constexpr std::size_t SCAN_REPORT_BYTES = 512;

/// Pixel types to pin (gs_scan_pixeltype).
inline constexpr int PIXEL_BW = 0, PIXEL_GRAY = 1, PIXEL_RGB = 2;

extern int twainstate;

// What the next acquisition uses, set by the control interface and the
// desktop program before they call in, and what the calls leave behind.
extern char gs_scan_source[SCAN_NAME_BYTES];       // name asked for; empty: none
extern char gs_scan_source_name[SCAN_NAME_BYTES];  // name of the source in use
extern char gs_scan_list[SCAN_LIST_BYTES];         // names of the sources, "|" between
extern char gs_scan_default[SCAN_NAME_BYTES];      // the default source
extern int gs_scan_showui;                         // non-zero: ask the user for the settings first
extern int gs_scan_pixeltype;                      // PIXEL_*; below 0: not pinned
extern int gs_scan_dpi;                            // dots per inch; 0 or less: not pinned
extern int gs_scan_has_frame;                      // 1: pin gs_scan_frame
extern float gs_scan_frame[4];                     // left, top, right, bottom, inches
extern char gs_scan_cap_report[SCAN_REPORT_BYTES];  // tokens of the last negotiation

/// Loads libsane.so.1 and resolves its entry points; state 2. Returns 1 when
/// loaded, 0 otherwise (the state stays 1 and every other call fails quietly).
int LoadTWAINlibrary();
/// Unloads the library. The state is left as it is (called at shut-down after
/// CloseTWAINmanager).
void CloseTWAINlibrary();

/// State 2: sane_init, state 3. State 3 or more: 0. Otherwise -1.
int OpenTWAINmanager();
/// Closes the interface, then in state 3 sane_exit: state 2. Other states: 0.
int CloseTWAINmanager();

/// With gs_scan_source set: finds that device (case-insensitively), opens and
/// closes it to be sure, and copies its name to gs_scan_source_name. Without:
/// shows the front end's list of sources (Scannerhooks().selectsource). Any
/// failure or cancel empties gs_scan_source_name; no message.
int SelectTWAINsource();

/// Fills gs_scan_list and gs_scan_default ($SANE_DEFAULT_DEVICE when it is
/// listed, else the first source). Names that do not fit, contain "|" or are
/// longer than 63 characters are left out, never cut. 0 also with no source;
/// works in states 3 to 5.
int ListTWAINsources();

/// The sources of the last listing (ListTWAINsources, SelectTWAINsource or
/// an acquisition that had to look) and their labels, vendor and model, in
/// SANE's order; empty before any listing and after CloseTWAINmanager.
void Knownsources(std::vector<std::string>& names, std::vector<std::string>& labels);

/// Opens the source (gs_scan_source_name, else the one chosen from the list,
/// else the default), pins the settings (gs_scan_showui 0: the gs_scan_*
/// values; otherwise those the user confirms in Scannerhooks().scansettings)
/// and starts the reader: state 5. Failures: "There are no scanner devices on
/// the system" (no such source, or it cannot be opened; gs_scan_source_name
/// emptied), "Unable to open scanner" (the reader cannot start; source
/// closed). A cancelled settings dialog closes the source with no message.
int OpenTWAINinterface();

/// States 3 and 4 only (4: the open source is closed first); then
/// OpenTWAINinterface.
int AcquireTWAINheadless();

/// State 5: cancels and joins the reader (the picture is lost), state 4; then
/// in state 4 closes the source, state 3. Other states: 0.
int CloseTWAINinterface();

/// -1 unless in state 5. Otherwise looks at the transfer: when the reader has
/// finished, keeps its picture for the decoder, closes the source (state 3)
/// and hands the picture on; when the transfer has run past its time or
/// stalled, cancels it and reports "transfer failed". Returns 0. Called by the
/// main loop in every turn while the state is above 4.
int GetpicturefromTWAIN();

/// Waits at most `ms` for the reader of the transfer under way to finish
/// (the main loop's pause while it has nothing else to do).
void Waitforpicture(int ms);

/// Runs `taken` on the main thread once the acquisition under way has handed
/// its picture to the decoder (true) or has ended without one (false); at
/// once, with false, when none is under way.
void Whenpicturetaken(std::function<void(bool delivered)> taken);

/// Hands the oldest scanned picture still waiting to ProcessDIB when the
/// decoder is idle (pictures wait rather than cut short a page in progress).
/// Returns the number still waiting.
int Deliverscannedpictures();

/// Number of scanned pictures handed to the decoder so far.
std::uint32_t Scannedpicturecount();

}  // namespace gs
