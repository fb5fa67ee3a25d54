#pragma once
// Turning a complete file slot back into the file: password test and
// decryption, decompression, and writing it with its stored time and
// read-only state.

#include <cstdint>
#include <span>
#include <vector>

namespace gs {

/// The file of a complete `slot` as it was before encoding: checks the file
/// CRC, decrypts (asking for the password) and unpacks as saving does, with
/// the same reports; `content` then refers to `unpacked` or to the slot's
/// own data. Returns 0, or -1 as Saverestoredfile does; the slot stays.
int Restoredcontent(int slot, int force, std::vector<std::uint8_t>& unpacked, std::span<const std::uint8_t>& content);
/// Saves the file of `slot` and empties the slot. With `force` 0 an incomplete
/// file is refused (every caller passes 0). The stream must match the file
/// CRC of its label, encrypted or not. The name comes from Selectoutfile, and
/// what happens to a file already under it too (see Writerestoredfile); the
/// name used, a numbered one perhaps, is left in `outfile`.
/// Returns 0 when the file was written and the slot closed, -1 otherwise:
/// silently for a bad, free, empty or incomplete slot and for a cancelled
/// password or file question; otherwise after one report ("Encrypted data is
/// not aligned", "Low memory, can't decrypt data", "Failed to set decryption
/// key", "Failed to decrypt data", "Invalid password, please try again",
/// "Invalid file CRC, restored data is wrong", "Invalid file size on page
/// label", "Low memory", "Unable to unpack data", "Unable to create file: ...",
/// "I/O error: ..."). A slot whose decryption succeeded keeps the plaintext,
/// so a later attempt does not ask for the password; every failure keeps the
/// slot.
int Saverestoredfile(int slot, int force);

}  // namespace gs
