#pragma once
// Page pictures in, grey images out: the bitmap reader and the start and end
// of the decoding job.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/settings.h"
#include "decoder/scanfiles/dibimage.h"
#include "decoder/procdata.h"

namespace gs {

/// When not empty while a picture is processed, the picture is also written to
/// this path as a bitmap file; cleared after every processed picture.
extern char gs_scan_rawfile[PATH_BYTES];
/// Bytes written by the last raw dump, 0 when it failed.
extern std::uint32_t gs_scan_raw_bytes;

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
/// reader instead (scanpages.h): the first page starts, later ones wait;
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
