#pragma once
// The one encoding job: a state machine stepped from the main loop.
//
//   step 1 open and measure the input      step 5 data CRC and encryption
//   step 2 set up compression              step 6 page geometry, output set-up
//   step 3 read (and compress) one chunk   step 7 output one page
//   step 4 finish compression, pad         step 8 finish; 0 = idle

#include <bzlib.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "base/uniquefd.h"
#include "codec/block.h"
#include "codec/sha256.h"
#include "encoder/bitmapfile.h"
#include "encoder/geometry.h"
#include "encoder/pdffile.h"
#include "encoder/printerport.h"

namespace gs {

inline constexpr std::uint32_t READ_CHUNK = 65536;

/// How reading and compressing the input on a thread of its own ended.
enum class Compressed { whole, full, unreadable, failed, stopped };

/// The input read and compressed on a thread of its own (step 3 of a long
/// compressed input): the thread owns the input, the read buffer and the
/// compressor until it has ended.
struct t_compressthread {
  std::atomic<std::uint32_t> done{0};  // input bytes compressed so far
  std::future<Compressed> outcome;
  std::jthread thread;  // asked to stop and joined when destroyed
};

/// The recovery companion that follows the data pages (recoverypages.h).
struct t_recoveryplan {
  int k = 0;                    // data pages
  int m = 0;                    // parity chunks; 0 = no companion
  int redundancy = 0;           // group size on the companion's pages
  std::uint32_t pagesize = 0;   // the companion's stream bytes per page
  std::uint32_t chunkbytes = 0; // parity bytes per companion page
  int pages = 0;                // companion pages
  int active = 0;               // 1 while the companion's pages are output
  int firstpage = 0, lastpage = 0;  // the pages asked for, 0-based over both files
  std::string dataname;         // the data file's name
  std::uint32_t dataorigsize = 0;
  std::uint32_t datasize = 0;   // the data file's stream bytes, padded to 16
};

struct t_printdata {
  int step = 0;
  int finished = 0;  // 1 once step 8 has completed the job
  char infile[PATH_BYTES] = {};
  char outbmp[PATH_BYTES] = {};  // bitmap output pattern (or the PDF); empty = printer
  int pdfoutput = 0;             // 1: all pages go into the one PDF file `outbmp`
  int pdffd = -1;                // with pdfoutput: the PDF goes to this open descriptor (a pipe) instead
  int overwrite = 0;             // 1: a page or PDF replaces a regular file under its name
  char storedname[PATH_BYTES] = {};  // the name the pages carry; empty: the input's own
  Uniquefd hfile;                // the input, steps 1..4 only
  std::uint64_t modified = 0;    // FILETIME of the input
  std::uint32_t attributes = 0;
  std::uint32_t origsize = 0;
  std::uint32_t readsize = 0;
  std::uint32_t datasize = 0;     // stream length before padding
  std::uint32_t alignedsize = 0;  // datasize rounded up to 16
  std::uint32_t pagesize = 0;     // stream bytes per full page
  int compression = 0;
  int encryption = 0;
  int printheader = 0;
  int printborder = 0;
  int redundancy = 0;
  int recoverypages = -1;  // per 10 data pages; -1 = the default
  Sha256stream readhash;   // of the input as it is read
  t_sha256 digest{};       // of the file, or of the encrypted stream
  t_pageinput pageinput;   // what the page geometry was measured from
  t_recoveryplan recovery;
  std::vector<std::uint8_t> buf;  // the data stream, bufsize bytes
  std::uint32_t bufsize = 0;
  std::vector<std::uint8_t> readbuf;
  bz_stream bzstream = {};
  bool bzopen = false;  // bzstream holds an initialised compressor
  int bufcrc = 0;
  t_data superblock = {};

  // Page geometry and output, set by Initializeprinting, used by Printnextpage.
  int page = 0;      // 0-based next page
  int lastpage = 0;  // 0-based last page
  int ppix = 0, ppiy = 0;
  int width = 0, height = 0;  // bitmap width (multiple of 4) and largest height
  int paperwidth = 0, paperheight = 0;  // the sheet in pixels
  int titleheight = 0, infoheight = 0;
  int dotcolor = 0;
  int leftmargin = 0, rightmargin = 0, topmargin = 0, bottommargin = 0;
  int dx = 0, dy = 0;  // dot pitch, pixels
  int px = 0, py = 0;  // dot size, pixels
  int nx = 0, ny = 0;  // grid in cells
  int gridborder = 0;
  std::vector<std::uint8_t> filebits;  // pixels of the page bitmap file, bottom row first
  t_bitmapinfo bmi;                    // describes the page bitmap (largest height)
  std::vector<std::string> pagefiles;  // bitmap files written so far, in page order; the PDF once finished
  std::unique_ptr<Pdffile> pdf;        // the PDF being written
  int docstarted = 0;                  // a print document is open
  int askprinter = 1;                  // 0: the default printer, no dialog (the caller's consent)
  int cover = 1;                       // a cover sheet of text first (printer and PDF)
  int bitmapcover = 0;                 // 1: the cover sheet also as the first bitmap page
  int coverdone = 0;
  int printformat = 0;                 // the PDF ends with the format's description
  std::unique_ptr<Printerport> printer;  // the open print document
  // Last, so that it ends first: its thread works on the fields above.
  std::unique_ptr<t_compressthread> compressor;
};

extern t_printdata printdata;

/// Starts encoding `path` (into bitmap files named after `bmppath` when it is
/// not null or empty, else to the printer); ends any previous job first and
/// clears the record, then sets step 1. A path that does not fit 259
/// characters is not cut (that could name another file): the job then fails
/// in its first step with "Unable to open file".
void Printfile(const char* path, const char* bmppath);
/// As Printfile, but all pages go into the one PDF file `pdfpath`, each sheet
/// of the page set-up's paper carrying its page image at the page's exact
/// pixel size and resolution. The file appears complete once the job has
/// finished; a job that stops leaves no PDF behind.
void Printfiletopdf(const char* path, const char* pdfpath);
/// Performs the step named by `step` (nothing when it is 0 or above 8) and
/// calls Updatebuttons when the job has become idle. A failing step reports
/// its text through Reporterror or Message and calls Stopprinting; only a job
/// that ran through step 8 has `finished` set.
void Nextdataprintingstep(t_printdata& pd);
/// Releases everything the job owns (compressor, input, buffers, output) and
/// sets step to 0. Harmless on an idle or cleared record.
void Stopprinting(t_printdata& pd);

// Steps implemented beside the job: encryption (5), layout (6), one page (7).

/// Step 5: `bufcrc` = CRC-16 of the padded stream; when the job encrypts, asks
/// for the password (Confirmpassword), fills superblock name bytes 32..63 with
/// a new random salt and vector, derives the key and encrypts `buf` in place
/// (AES-192-CBC, no padding), wiping password and key. An empty password
/// turns encryption off for the job. Advances to step 6; on a cancelled
/// question (text "") or a failure ("Failed to generate salt/iv", "Failed to
/// set encryption key", "Failed to encrypt data", shown with Message) it
/// stops the job, which then does not count as finished.
void Encryptdata(t_printdata& pd);
/// Step 6: fills the superblock image, measures out the page (pixels per
/// inch, margins, dot pitch and size, grid, bitmap, page capacity) and
/// allocates the page bitmap; step 7 follows. Without a bitmap path it fails
/// with "Unable to access printer" (the core has no printer); a grid that
/// cannot hold the groups, or settings it cannot work with, fail with
/// "Printable area is too small, reduce borders or block size"; a stream that
/// needs more than 10000 pages with "Too many pages (more than 10000), reduce
/// borders or block size". Each failure reports and stops the job, except
/// "Low memory, can't create bitmap", which leaves the step at 6 to be tried
/// again on the next turn.
void Initializeprinting(t_printdata& pd);
/// Step 7: draws the next page and saves it as a bitmap file, named after
/// `outbmp` ("_0001" ... before the extension when there are several pages),
/// adds its name to `pagefiles` and moves to the next page; step 8 follows
/// the last one. A file that cannot be created ("Unable to create bitmap
/// file") or written ("Unable to save bitmap") stops the job; the files
/// written before stay.
void Printnextpage(t_printdata& pd);

}  // namespace gs
