#pragma once
// The settings every job reads when it starts. Loaded from and saved to the
// settings file (settingsfile.h); changed by the options dialog and the
// control interface while the application runs.

#include <cstddef>

namespace gs {

inline constexpr std::size_t PATH_BYTES = 260;
inline constexpr std::size_t PASSWORD_CHARS = 32;

extern int dpi;           // "Raster": dot raster, dots per inch
extern int dotpercent;    // "Dot size": percent of the dot pitch
extern int compression;   // "Compression": 0 none, 1..9 bzip2 level
extern int redundancy;    // "Redundancy": data blocks per recovery block
extern int printheader;   // "Header and footer"
extern int printborder;   // "Border"
extern int autosave;      // "Autosave": save complete files without asking
extern int bestquality;   // "Best quality": slower, more thorough decoding
extern int encryption;    // "Encryption"
extern int opentext;      // "Open password": show typed passwords
extern int marginunits;   // "Margin units": 0 none, 1 1/1000 in, 2 1/100 mm
extern int marginleft;    // "Margin left"
extern int marginright;   // "Margin right"
extern int margintop;     // "Margin top"
extern int marginbottom;  // "Margin bottom"
extern int recoverypages;  // "Recovery pages": per 10 data pages, 0..10; -1 = 1 from 3 pages on

extern char infile[PATH_BYTES];   // "Infile": last file chosen for encoding
extern char inbmp[PATH_BYTES];    // "Inbmp": last bitmap opened for decoding
extern char outfile[PATH_BYTES];  // "Outfile": where the last restored file went
extern char outbmp[PATH_BYTES];   // "Outbmp": last bitmap written instead of printing

/// Password of the current encryption or decryption; wiped after use.
extern char password[PASSWORD_CHARS + 1];

/// Presets that let jobs run without dialogs (set by the control interface).
extern char gs_auto_pw[PASSWORD_CHARS + 1];
extern int gs_auto_pw_set;
extern char gs_auto_outfile[PATH_BYTES];

/// Puts every setting back to its default (the values a first run uses).
void Defaultsettings();

/// Copies `text` into a fixed text buffer, cut to fit and terminated.
void Copytext(char* dest, std::size_t destsize, const char* text);

/// Fills a password buffer (32 characters and a terminator) with the wipe
/// pattern, the 32 characters 0x41..0x60: what a cancelled question leaves.
void Fillwipepattern(char* buffer);

}  // namespace gs
