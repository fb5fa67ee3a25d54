#pragma once
// File slots: up to five files being reassembled from the pages read so far.

#include <cstdint>

#include "codec/block.h"

namespace gs {

inline constexpr int NFILE = 5;     // file slots
inline constexpr int NREMPAGES = 8; // missing pages listed per slot

/// One good block as the decoder lists it.
struct t_block {
  std::uint32_t addr;     // address bits 0..27: offset of the block (or of its group)
  std::uint32_t recsize;  // 0 for a data block; r * 90 for a recovery block
  std::uint8_t data[DATA_BYTES];
};

struct t_fproc {
  int busy;
  std::uint8_t name[NAME_BYTES];
  std::uint64_t modified;
  int attributes;
  std::uint32_t datasize;
  std::uint32_t pagesize;
  std::uint32_t origsize;
  int mode;
  int npages;
  int filecrc;
  int page;
  int ngroup;
  std::uint32_t minpageaddr;
  std::uint32_t maxpageaddr;
  int nblock;
  int ndata;
  std::uint8_t* datavalid;  // nblock bytes: 0 missing, 1 present, 2 recovery copy; owned
  std::uint8_t* data;       // nblock * 90 bytes; owned
  int goodblocks;
  int badblocks;
  std::uint32_t restoredbytes;
  int recoveredblocks;
  int rempages[NREMPAGES];
};

extern t_fproc fproc[NFILE];

/// Finds or opens the slot of the page's file; returns 0..4, or -1.
int Startnextpage(const t_superblock& sb);
/// Stores one block of the current page; 0, or -1 when it does not fit.
int Addblock(const t_block& block, int slot);
/// Ends the page; 0, or -1 for a bad slot.
int Finishpage(int slot, int ngood, int nbad, std::uint32_t nrestored);
/// Empties a slot; nothing for an index outside 0..4.
void Closefproc(int slot);

}  // namespace gs
