#pragma once
// The stages the decoding job calls out to. The job reaches them through this
// table so that its own bookkeeping can be driven with stand-ins (the search,
// recognition and file slots are tested on their own).

#include <cstdint>

#include "decoder/procdata.h"
#include "fileproc/fileproc.h"

namespace gs {

struct t_decodestages {
  void (*gridposition)(t_procdata&) = Getgridposition;
  void (*gridintensity)(t_procdata&) = Getgridintensity;
  void (*xangle)(t_procdata&) = Getxangle;
  void (*yangle)(t_procdata&) = Getyangle;
  int (*decodeblock)(t_procdata&, int, int, t_data*) = Decodeblock;
  int (*startnextpage)(const t_superblock&) = Startnextpage;
  int (*addblock)(const t_block&, int) = Addblock;
  int (*finishpage)(int, int, int, std::uint32_t) = Finishpage;
};

/// The stages in use; the real ones unless a test put stand-ins in.
t_decodestages& Decodestages();

}  // namespace gs
