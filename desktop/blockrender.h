#pragma once
// The block view's picture: one block cut from the page, magnified, with the
// block frame and either the dot grid or the dots that were read wrongly
// marked in red. Plain bytes, no window system: the view widget shows them.

#include <cstdint>
#include <string>
#include <vector>

namespace gs {

struct t_data;
struct t_procdata;

/// Overlay choices, as the radio buttons of the navigation panel number them.
inline constexpr int OVERLAY_GRID = 1000;
inline constexpr int OVERLAY_BADDOTS = 1001;
inline constexpr int OVERLAY_NONE = 1002;

/// Pixel values of the view: 0..127 grey (value 2v), the top bit marks a
/// pixel red; an empty view is all BLOCKVIEW_EMPTY.
inline constexpr std::uint8_t BLOCKVIEW_EMPTY = 0x66;
inline constexpr std::uint8_t BLOCKVIEW_MARK = 0x80;

/// What the decoder left of the block it read last.
struct t_blockregion {
  const std::uint8_t* image = nullptr;  // width x height grey, row 0 = bottom
  int width = 0, height = 0;
  float xstep = 0, ystep = 0;          // page grid: pixels per cell
  float bx = 0, by = 0, bw = 0, bh = 0;  // the block's cell within the image
  std::uint32_t raw[32] = {};          // the 32 words as sampled, before correction
  int orientation = 0;                 // 0..7
};

/// The region of `pd`, or none (image null) when the decoder holds no block
/// window that matches its buffers.
t_blockregion Blockregionof(const t_procdata& pd);

/// The view: `width` x `height` bytes, row 0 at the bottom of the screen.
struct t_blockview {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

/// Sizes the view for a display area of `areawidth` x `areaheight` pixels
/// (width rounded down to a multiple of 4) and empties it.
void Sizeblockview(t_blockview& view, int areawidth, int areaheight);

/// Renders block (x, y): `region` null clears the view. `result` is what
/// Decodeblock gave (negative no frame, 0..16 bytes corrected, above 16
/// unreadable), `block` the decoded block or null. Returns the position text,
/// "(x,y)\n" and the block's state ("" when `region` is null).
std::string Renderblockview(t_blockview& view, const t_blockregion* region, int x, int y, int result,
                            const t_data* block, int overlay);

}  // namespace gs
