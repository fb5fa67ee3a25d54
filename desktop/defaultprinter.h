#pragma once
// What Qt's printing support tells of the default printer: its name, paper
// and resolutions, for the page set-up taken at start-up.

#include <optional>

#include "encoder/pagesetup.h"

namespace gs {

/// The default printer, or nothing when there is none (no CUPS, no queue).
/// A queue that reports no resolutions (a raw one) gives an empty list.
std::optional<t_printerinfo> Qtdefaultprinter();

}  // namespace gs
