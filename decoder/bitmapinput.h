#pragma once
// Page pictures in, grey images out: the bitmap reader and the start and end
// of the decoding job.
//
// Accepted pictures (BITMAPINFOHEADER, uncompressed, bottom-up):
//
//   offset size field          accepted
//   0      4    biSize         40
//   4      4    biWidth        128..32768
//   8      4    biHeight       128..32768 (negative = top-down: refused)
//   12     2    biPlanes       1
//   14     2    biBitCount     8 or 24
//   16     4    biCompression  0
//   32     4    biClrUsed      0 when biBitCount is 24
//
// Rows start at 4-byte boundaries; the grey image keeps the DIB's row order
// (row 0 = bottom row of the picture) without padding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/settings.h"
#include "decoder/procdata.h"

namespace gs {

inline constexpr int BMP_FILEHEADER = 14;  // "BM", size, reserved, pixel offset
inline constexpr int BMP_INFOHEADER = 40;  // BITMAPINFOHEADER
inline constexpr int BMP_MINSIZE = 128;    // smallest accepted width and height
inline constexpr int BMP_MAXSIZE = 32768;  // largest accepted width and height

/// When not empty while a picture is processed, the picture is also written to
/// this path as a bitmap file; cleared after every processed picture.
extern char gs_scan_rawfile[PATH_BYTES];
/// Bytes written by the last raw dump, 0 when it failed.
extern std::uint32_t gs_scan_raw_bytes;

/// The fields of a BITMAPINFOHEADER that the reader looks at.
struct t_dibheader {
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bitcount;
  std::uint32_t compression;
  std::uint32_t sizeimage;
  std::uint32_t clrused;
};

/// Reads the header at the start of `dib`. Returns false when fewer than 40
/// bytes are given.
bool Readdibheader(std::span<const std::uint8_t> dib, t_dibheader& hdr);

/// True when the header describes a picture the decoder accepts (table above).
bool Acceptdibheader(const t_dibheader& hdr);

/// Bytes of one pixel row in the DIB: width x 1 or x 3, rounded up to 4.
std::uint64_t Dibstride(const t_dibheader& hdr);

/// Offset of the pixel array from the start of the header when the caller
/// gives none: 40 + 4 x biClrUsed, or 40 + 1024 for 8 bits with biClrUsed 0.
std::uint64_t Dibpixeloffset(const t_dibheader& hdr);

/// Converts an accepted packed DIB to the grey image (sizex x sizey bytes,
/// 0 black, 255 white). `offset` is the pixel array's position from the start
/// of the header, or 0 for "right after the colour table". Returns false, and
/// leaves `grey` empty, when the colour table or the pixel array does not lie
/// inside `dib` or the header is not accepted. Throws std::bad_alloc when the
/// grey image cannot be allocated.
bool Dibtogrey(std::span<const std::uint8_t> dib, std::uint32_t offset, t_greypixels& grey);

/// Opens the scan file `path` (or, when it is null or empty, the one named
/// in `inbmp`: the core has no file dialog, so an empty `inbmp` counts as a
/// cancelled selection) and starts decoding it. Returns 0 when decoding was
/// started, -1 otherwise. Failures report through Reporterror:
/// "Unable to open %s%s", "Unable to read %s%s", "Unsupported bitmap type: %s%s",
/// "Bitmap is truncated: %s%s" (pixel array beyond the end of the file),
/// "Unable to open %s%s" also for a path of 260 characters or more (it would
/// not fit `inbmp` whole),
/// "Low memory". A cancelled selection reports nothing. The decoding state is
/// untouched by every failure found before the pixels of a bitmap are read;
/// from there on the previous page (of a job no longer running) has been
/// released, so that its memory holds the new one. A file in another scan
/// format (PNG, TIFF, JPEG, PNM, PDF: told by its first bytes) goes to its
/// reader instead (scanformat.h): the first page starts, later ones wait;
/// pages still waiting from an earlier file are dropped either way.
int Decodebitmap(const char* path);

/// Converts a packed DIB (header, colour table, pixels) to grey, writes the raw
/// dump when gs_scan_rawfile asks for one, and starts decoding the page.
/// `offset` is the pixel array's position from the start of the header, or 0.
/// The picture is only read, never kept. Returns 0 when decoding was started;
/// -1 without a message for an empty picture, a refused header or a failed
/// allocation; -1 with "Bitmap is truncated" when the colour table or pixel
/// array lies beyond the picture's end.
int ProcessDIB(std::span<const std::uint8_t> picture, std::uint32_t offset);

/// Starts a new page: releases the old one, zeroes `pd`, takes ownership of
/// `image` (sizex x sizey grey bytes) and sets step 1; mode bit 0 follows the
/// setting `bestquality`. Calls Updatebuttons.
void Startbitmapdecoding(t_procdata& pd, t_greypixels image, int sizex, int sizey);

/// Stops the job at any point (step 0) and drops the waiting pages of a
/// multi-page scan. Buffers stay so that the block view can
/// still look at the page; the caller refreshes the buttons.
void Stopbitmapdecoding(t_procdata& pd);

/// Releases the grey image and every work buffer of `pd`.
void Freeprocdata(t_procdata& pd);

/// The job that Decodebitmap, ProcessDIB and the waiting pages of a scan
/// start: `procdata`, or the one a t_loadinto of the calling thread names.
t_procdata& Loadingjob();

/// While one lives, pages read on its thread start `job` instead of
/// `procdata`, so that a page can be read beside the running job. A bitmap
/// file read then takes the memory of `spare` (an image released before)
/// when it is large enough, instead of pages fresh from the system.
class t_loadinto {
 public:
  explicit t_loadinto(t_procdata& job, t_greypixels* spare = nullptr);
  ~t_loadinto();
  t_loadinto(const t_loadinto&) = delete;
  t_loadinto& operator=(const t_loadinto&) = delete;

 private:
  t_procdata* previous_;
  t_greypixels* previousspare_;
};

/// Gives the memory of the t_loadinto's spare image back, for a page that
/// will not read into it (another scan format).
void Releaseloadingspare();

}  // namespace gs
