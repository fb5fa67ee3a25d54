#pragma once
// What the scanner asks of the program around it: a wake-up when a transfer
// ends, and the two dialogs a scanner without a driver dialog needs. Without
// a front end the dialogs answer as cancelled.

#include <functional>
#include <string>
#include <vector>

namespace gs {

/// The settings of one acquisition.
struct t_scansettings {
  int dpi = 0;        // 0: not pinned
  int pixeltype = 1;  // PIXEL_*; below 0: not pinned
  bool hasframe = false;
  float frame[4] = {0, 0, 0, 0};  // left, top, right, bottom, inches
};

/// What the open source offers, for the settings dialog.
struct t_scanchoices {
  std::vector<int> resolutions;  // dpi the source takes (a range is sampled)
  std::vector<int> pixeltypes;   // PIXEL_* it can give
  float bedwidth = 0, bedheight = 0;  // inches; 0 when the source has no area
};

struct t_scannerhooks {
  /// Called on the reader thread once a transfer has ended; the program
  /// makes the main thread call GetpicturefromTWAIN soon.
  std::function<void()> transferended;
  /// Shows the sources (`names`, `current` preselected), each with what the
  /// device says it is (`labels`: vendor and model), and puts the chosen
  /// name in `chosen`. Returns false when cancelled.
  std::function<bool(const std::vector<std::string>& names, const std::vector<std::string>& labels,
                     const std::string& current, std::string& chosen)>
      selectsource;
  /// Shows the settings of the source `name` offering `choices`, starting
  /// from `settings`, and leaves the confirmed ones there. Returns false when
  /// cancelled.
  std::function<bool(const std::string& name, const t_scanchoices& choices, t_scansettings& settings)> scansettings;
};

t_scannerhooks& Scannerhooks();

/// How long a transfer may take and how long the device may send nothing;
/// tests shorten them.
struct t_scanlimits {
  int transfer_ms = 10 * 60 * 1000;
  int stall_ms = 60 * 1000;
  // How long a cancelled reader may take to come back from the device before
  // it is interrupted, and as long again before it is given up.
  int giveup_ms = 2000;
};
t_scanlimits& Scanlimits();

}  // namespace gs
