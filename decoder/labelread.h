#pragma once
// Reading a cell as the page label, or as the file's last block. Most of a label's bytes are known
// before it is read: its address, and, for a file that is not encrypted,
// the zero half of its name field. Zero bytes print as a checkerboard of
// single dots, which a blur of about a dot's pitch (a phone photo) leaves
// as flat grey that no threshold reads; data blocks, with their random dots,
// keep enough of their contrast.

#include "codec/block.h"
#include "decoder/procdata.h"
#include "decoder/recognizebits.h"
#include "fileproc/pairrepair.h"

namespace gs {

/// Reads `grid` in the page's orientation as a label: for each threshold
/// variant, once with the address and the zero half of the name set to what
/// they are for a file that is not encrypted and once with the address
/// alone, and with growing sets of the least certain of the other bytes as
/// erasures. Accepted only as Checkblockerasures accepts, and only as a
/// label (address SUPERBLOCK_ADDR). Returns the bytes corrected (at most 16
/// are reported) with the label in `block`, or 17. `lastgood` stays as it was.
int Recognizelabel(t_data* block, const t_dotgrid& grid, t_procdata& pd);

/// Reads `grid` in the page's orientation as the file's last data block
/// when the page's label (`pd.superblock`) is known and puts that block on
/// this page: its address is known, and so are the bytes past the file's
/// end, zero, which print as a checkerboard as well. As Recognizelabel
/// otherwise; only that block is accepted.
int Recognizetail(t_data* block, const t_dotgrid& grid, t_procdata& pd);

/// Whether the file's last data block lies on the page of `label`: then its
/// address, and how many of its bytes hold the file (1..90).
bool Lastblockhere(const t_superblock& label, std::uint32_t* addr, int* used);

/// Whether `r`, read as a block of `used` bytes of data, shows the zero
/// bytes after them flat: far less certain than its parity.
bool Flattail(const t_doubtfulread& r, int used);

}  // namespace gs
