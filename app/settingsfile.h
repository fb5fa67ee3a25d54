#pragma once
// The settings file: an INI text file, section "Settings", one key=value a
// line, numbers in decimal. It lives in the per-user configuration folder,
// $XDG_CONFIG_HOME/glyphsafe/ (~/.config/glyphsafe/), never beside the
// executable: an installation's bin/ is no place for settings.

#include <string>

namespace gs {

inline constexpr const char* SETTINGS_FILENAME = "glyphsafe.ini";

/// The per-user configuration folder: $XDG_CONFIG_HOME/glyphsafe when that
/// is an absolute path, else $HOME/.config/glyphsafe; empty when neither is
/// known.
std::string Configfolder();
/// The settings file: Configfolder()/glyphsafe.ini, or the path given to
/// Usesettingsfile; empty when no folder is known.
std::string Settingsfilepath();
/// Makes Settingsfilepath() answer `path` from now on; an empty path goes
/// back to the executable's. Call it before other threads start.
void Usesettingsfile(std::string path);

/// Puts every setting to its default, then reads the nineteen keys from `path`
/// in their order; a missing key, a missing or unreadable file, and a value
/// that is no number keep the default. Only the first 64 KiB of the file are
/// read. Values the encoder cannot work with are brought into range as the
/// options dialog corrects them (Correctsettings). Never fails.
void Loadsettings(const std::string& path);

/// Writes the four paths and the ten numbers to `path`, then the margins from
/// `pagesetup` when its unit is known (setting `marginunits` to 1 or 2), else
/// sets `marginunits` to 0 and leaves the five margin keys of the file as
/// they were. Other lines of the file are kept. The file is replaced
/// atomically, its folder created when missing. Returns 0, or -1 when it
/// cannot be written (callers do not report this).
int Savesettings(const std::string& path);

/// Writes the five margin keys ("Margin units", "Margin left", "Margin
/// right", "Margin top", "Margin bottom") from the margin settings to `path`,
/// keeping every other line, the way Savesettings replaces the file. Returns 0,
/// or -1 when it cannot be written.
int Savemarginsettings(const std::string& path);

/// Brings hand-edited values into range: `dpi` <= 0 becomes 200; `dotpercent`
/// 0 becomes 70 and any other value outside 10..100 the nearest end;
/// `compression` above 9 or negative becomes 9; `redundancy` 0 becomes 5 and
/// any other value outside 2..10 becomes 10; `marginunits` outside 0..2
/// becomes 0; margins are held within 0..100000 so that pixel arithmetic
/// cannot overflow.
void Correctsettings();

}  // namespace gs
