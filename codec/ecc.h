#pragma once
// Reed-Solomon (255,223) over GF(256), the CCSDS code in conventional (not
// dual-basis) representation: field polynomial x^8+x^7+x^2+x+1, generator roots
// alpha^(11*(112+i)) for i = 0..31. Codewords may be shortened by `pad` leading
// symbols that count as zeros; blocks on paper use pad 127 (96 data + 32 parity).
// Both functions are table-driven and never allocate.

#include <cstdint>

namespace gs {

inline constexpr int ECC_NN = 255;     // symbols of a full codeword
inline constexpr int ECC_ROOTS = 32;   // parity symbols
inline constexpr int ECC_PAD = 127;    // shortening used by 128-byte blocks

/// Writes the 32 parity bytes of the 223 - pad bytes at `data` into `parity`
/// (systematic, first byte = highest power). With pad 223 or more (nothing to
/// encode) the parity is 32 zero bytes; a negative pad is treated as 0.
void Encode8(const std::uint8_t* data, std::uint8_t* parity, int pad);

/// Corrects the 255 - pad bytes at `codeword` (data then parity) in place.
/// `positions`/`count` give known erasures, numbered as byte index + pad; when
/// `positions` is not null it receives, on success, the positions of the
/// corrected symbols in the same numbering (room for 32 entries).
/// Returns the number of corrected symbols (0 when the word was valid), or -1
/// when the word is beyond repair, pad is outside 0..223, or count is outside
/// 0..32; on -1 the codeword is left unchanged. Roots that fall into the
/// omitted pad region are counted but not applied, as a reference decoder does;
/// such a result is a miscorrection that the block CRC rejects.
int Decode8(std::uint8_t* codeword, int* positions, int count, int pad);

}  // namespace gs
