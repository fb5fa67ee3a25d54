#pragma once
// The cells of a page read on the decoder's worker threads once the grid and
// the orientation are known: each worker reads with its own copy of the job
// (own block window buffers and threshold start), and the job takes the
// readings back in cell order on its own thread.

#include <chrono>

#include "codec/block.h"
#include "decoder/procdata.h"

namespace gs {

/// What Decodeblock gave for one cell, and the threshold variant its reader
/// would try first next (normal mode). What the second line of reading left
/// of the cell is in the job's `secondcells` once the reading is taken.
struct t_cellread {
  int result = -1;
  t_data block = {};
  int start = 0;     // the threshold variant its reader started from
  int lastgood = 0;  // and the one it would start the next cell from
};

/// Starts reading the cells first .. nposx x nposy - 1 of `pd` (row by row
/// from the top left), with pd's grid, orientation and mode as they are now;
/// a batch running for any job is cancelled first. `pd` and its grey image
/// must stay in place until the batch is taken whole or cancelled.
void Startcellbatch(t_procdata& pd, int first);

/// True while a batch started for `pd` has cells not yet taken.
bool Cellbatchactive(const t_procdata& pd);

/// Copies the reading of the next cell in order to `read`, waiting for it
/// until `deadline`; false when it is not ready by then or no batch runs.
/// Each reading is given once; the batch ends, the readers' buffers
/// released, after its last.
bool Takecellread(std::chrono::steady_clock::time_point deadline, t_cellread* read);

/// Stops the batch of `pd`, if one runs: no further cell is begun, and the
/// call returns once the cells being read are finished.
void Cancelcellbatch(const t_procdata& pd);

}  // namespace gs
