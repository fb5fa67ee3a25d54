#pragma once
// Scanner frames in, the bottom-up DIB that ProcessDIB takes out.
//
// A SANE acquisition is one or more frames, each a top-down run of lines of
// `bytes_per_line` bytes (sane_get_parameters). Accepted frames:
//
//   format      channels depth       sample order in a line
//   GRAY        1        1, 8, 16    pixel by pixel
//   RGB         3        1, 8, 16    R, G, B of each pixel
//   RED, GREEN, 1        1, 8, 16    one colour a frame; the three frames of
//   BLUE                             one picture share size and depth
//
// Depth 1 is packed most significant bit first; in grey a set bit is black.
// Depth 16 samples are in the machine's byte order; their high byte is kept.
// `pixels_per_line` and `lines` are at most 32768 (`lines` -1: unknown, the
// frame ends at its end of file); `bytes_per_line` holds at least the
// line's samples and at most 32768 x 6 bytes (padding at the end is skipped).
//
// The result is a packed DIB (BITMAPINFOHEADER, then for grey a 256-entry
// grey colour table, then the rows bottom-up, each padded to 4 bytes): 8 bits
// for grey frames, 24 bits (B, G, R) for colour.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gs {

/// One frame's parameters, as SANE reports them.
struct t_saneframe {
  int format;  // SANE_FRAME_GRAY, _RGB, _RED, _GREEN, _BLUE
  bool last;   // last frame of the picture
  int bytesperline;
  int pixelsperline;
  int lines;  // -1 when the device does not know it before the end
  int depth;  // bits per sample
};

/// The picture being built from the frames of one acquisition.
struct t_dibbuild {
  int dpi = 0;  // written into the header when known
  // Set by the first frame.
  int width = 0;
  int height = -1;      // -1 until known
  int outchannels = 0;  // 1 grey, 3 colour
  int depth = 0;
  std::size_t stride = 0;
  std::size_t pixelstart = 0;
  std::vector<std::uint8_t> dib;
  // The frame in progress.
  t_saneframe frame{};
  bool inframe = false;
  int channel = 0;  // first output channel the frame fills (B, G, R = 0, 1, 2)
  int rows = 0;     // rows of the frame completed so far
  std::vector<std::uint8_t> line;
  std::size_t linefill = 0;
  unsigned channelsdone = 0;  // bit per colour filled by separate frames
  bool lastseen = false;
};

/// Largest accepted width and height of a scanned picture.
inline constexpr int SCAN_MAXSIZE = 32768;

/// Starts a frame. Returns false, allocating nothing, when its parameters are
/// refused (table above) or do not fit the frames before it (another size,
/// depth or kind, a colour given twice, a frame after the last).
bool Beginframe(t_dibbuild& b, const t_saneframe& frame);

/// Adds bytes of the frame in progress, in any chunking. Returns false when
/// the frame gives more lines than it announced (or, unannounced, more than
/// 32768 or more than an earlier frame of the picture); bytes past the last
/// announced line are ignored.
bool Addframebytes(t_dibbuild& b, std::span<const std::uint8_t> bytes);

/// Ends the frame in progress at its end of file. Returns false when it gave
/// fewer lines than announced, or none. A partial last line is dropped.
bool Endframe(t_dibbuild& b);

/// True when the last frame has ended and every colour is filled.
bool Dibcomplete(const t_dibbuild& b);

/// The finished DIB (empty unless Dibcomplete); the builder is left empty.
std::vector<std::uint8_t> Takedib(t_dibbuild& b);

}  // namespace gs
