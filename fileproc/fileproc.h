#pragma once
// File slots: up to five files being reassembled from the pages read so far.
// Pages of one file may come in any order, several times, interleaved with
// pages of other files; each slot collects the blocks of one file.

#include <cstdint>
#include "base/zeroedbuffer.h"
#include "codec/block.h"

namespace gs {

inline constexpr int NFILE = 5;      // file slots
inline constexpr int NREMPAGES = 8;  // missing pages listed per slot

/// One good block as the decoder lists it.
struct t_block {
  std::uint32_t addr;     // address bits 0..27: offset of the block (or of its group)
  std::uint32_t recsize;  // 0 for a data block; r * 90 for a recovery block
  std::uint8_t data[DATA_BYTES];
};

/// Per data block state in `datavalid`.
inline constexpr std::uint8_t BLOCK_MISSING = 0;
inline constexpr std::uint8_t BLOCK_PRESENT = 1;
inline constexpr std::uint8_t BLOCK_RECOVERY = 2;  // holds a copy of its group's recovery data

struct t_fproc {
  int busy = 0;
  std::uint8_t name[NAME_BYTES] = {};  // superblock name area: name, salt, vector
  std::uint64_t modified = 0;          // 100-ns intervals since 1601-01-01 UTC
  int attributes = 0;
  std::uint32_t datasize = 0;
  std::uint32_t pagesize = 0;  // 0 when pages of the file disagree
  std::uint32_t origsize = 0;
  int mode = 0;
  int npages = 0;
  int filecrc = 0;
  int page = 0;    // page being filed, 1-based
  int ngroup = 0;  // group size seen on that page, 0 if none
  std::uint32_t minpageaddr = 0;
  std::uint32_t maxpageaddr = 0;
  int nblock = 0;
  int ndata = 0;
  // Both sized from the label but touched only where blocks arrive, so a
  // forged size costs nothing until real blocks come.
  Zeroedbuffer datavalid;  // nblock entries, BLOCK_MISSING/PRESENT/RECOVERY
  Zeroedbuffer data;       // the stream: nblock * 90 bytes (datasize once decrypted)
  int goodblocks = 0;
  int badblocks = 0;
  std::uint32_t restoredbytes = 0;
  int recoveredblocks = 0;
  int rempages[NREMPAGES] = {};  // ascending; 0 ends a list shorter than 8
};

extern t_fproc fproc[NFILE];

/// Finds the slot of the page's file (same name ignoring case, mode, time,
/// sizes and file CRC) or opens a new one.
/// Returns the slot index 0..4, or -1 after reporting why: all five slots busy
/// ("Maximal number of processed files exceeded"), a label whose sizes no
/// page could carry ("Invalid file size on page label"), or no memory
/// ("Low memory").
int Startnextpage(const t_superblock& sb);

/// Stores one block of the page being filed into `slot`. A data block replaces
/// a recovery copy but never a data block already present.
/// Returns 0, or -1 when the slot is bad or free, or the block does not fit it
/// (bad address, wrong group size, beyond the file).
int Addblock(const t_block& block, int slot);

/// Ends the page: adds the counts (ngood includes superblocks, nbad unreadable
/// cells, nrestored corrected bytes), rebuilds single gaps of the page's
/// groups, reports the page verdict, refreshes `rempages`, and announces (or,
/// with autosave, saves) a complete file.
/// Returns 0, or -1 for a bad or free slot.
int Finishpage(int slot, int ngood, int nbad, std::uint32_t nrestored);

/// True when two name areas stand for one file: the names equal without
/// regard to case, salt and vector byte for byte.
bool Samefilename(const std::uint8_t* a, const std::uint8_t* b);

/// Empties a slot and releases its buffers; nothing for an index outside 0..4.
void Closefproc(int slot);

/// Empties every slot: a fresh start for the next job.
void Closeallfproc();

/// Tells the front end that `slot` changed (the file info hook).
void Updatefileinfo(int slot, const t_fproc* fp);

}  // namespace gs
