#pragma once
// The scanner's two dialogs: SANE has none of its own, so the program shows
// its own list of sources and its own settings of a scan (resolution, mode,
// area). Both are modal and hold the loop while they are up.

#include <string>
#include <vector>

#include "scanner/scannerhooks.h"

namespace gs {

/// Lists `names`, each with its label (vendor and model), `current`
/// selected; puts the chosen name in `chosen`. Returns false when cancelled,
/// and, having said so, when there is nothing to choose.
bool Selectsourcedialog(const std::vector<std::string>& names, const std::vector<std::string>& labels,
                        const std::string& current, std::string& chosen);

/// Shows the settings of source `name` as `choices` allow, starting from
/// `settings`, and leaves the confirmed ones there. Returns false when
/// cancelled.
bool Scansettingsdialog(const std::string& name, const t_scanchoices& choices, t_scansettings& settings);

/// Makes the two dialogs the scanner's (or, with false, takes them away).
void Installscannerdialogs(bool install);

}  // namespace gs
