#pragma once
// Recovery across pages: a file's recovery companion (codec/recoveryheader.h)
// is held in a slot like any file. When the file cannot complete from its
// own pages and the two slots together hold enough, the missing blocks are
// rebuilt with the erasure code, checked, and the file completes.

#include <cstdint>
#include <span>
#include <string>

namespace gs {

/// What recovery pages did for a slot, for the front ends.
struct t_recoveryinfo {
  int companion = 0;      // 1: the slot holds recovery pages
  int dataslot = -1;      // companion: the slot of its file, -1 while none holds it
  int rebuiltblocks = 0;  // data slot: blocks rebuilt from the recovery pages
  std::string message;    // the last thing said about it
};

/// The recovery state of `slot` (an empty record for a bad slot).
t_recoveryinfo Recoveryinfo(int slot);
/// True when `slot` holds a file's recovery pages.
bool Isrecoveryslot(int slot);

/// Why a slot of recovery pages is not saved.
inline constexpr const char* RECOVERYHELD_TEXT = "Recovery pages are held for their file, not saved as a file of their own";

// Called by the file slots.

/// After a page of `slot` has been filed: learns whether the slot holds
/// recovery pages from the header on its page, refuses those of another
/// file or with a damaged or forged header ("Recovery pages ... : not
/// used", the slot emptied), and when a file and its recovery pages are both
/// held and the file is incomplete, rebuilds its missing blocks if enough
/// are there, checks the result (the file CRC, or the SHA-256 of the
/// encrypted stream) and says what happened ("page 7 missing: rebuilt from
/// the recovery pages"), or which pages would still be needed.
/// Returns the slot of a file it completed, or -1.
int Recoverafterpage(int slot);

/// Before `slot` is emptied: a complete file takes its recovery pages'
/// slots with it. (Recovery pages that come after their file was saved are
/// held like others: the file may be read again, with a page lost.)
void Recoveryclosing(int slot);

/// At saving: the content of a file rebuilt from recovery pages must have
/// the SHA-256 they carry. Returns 0, or -1 after "SHA-256 of the rebuilt
/// file does not match its recovery pages: not saved".
int Checkrecovereddigest(int slot, std::span<const std::uint8_t> content);

}  // namespace gs
