#include "decoder/bitmapinput.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/fileio.h"
#include "base/status.h"
#include "base/uniquefd.h"
#include "base/workerpool.h"
#include "decoder/cellbatch.h"
#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanpages.h"

namespace gs {

char gs_scan_rawfile[PATH_BYTES];
std::uint32_t gs_scan_raw_bytes;

namespace {

void Put32(std::uint8_t* b, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The picture as a bitmap file: file header, then the packed DIB up to the end
// of its pixel array. Returns the bytes written, 0 on any failure.
std::uint32_t Writerawdump(const char* path, std::span<const std::uint8_t> dib, const t_dibheader& hdr,
                           std::uint32_t offset) {
  std::uint64_t start = Dibpixelstart(hdr, offset);
  std::uint64_t body = start + Dibstride(hdr) * static_cast<std::uint64_t>(hdr.height);
  std::uint64_t total = BMP_FILEHEADER + body;
  if (body > dib.size() || total > 0xFFFFFFFFu) return 0;
  std::array<std::uint8_t, BMP_FILEHEADER> head{};
  head[0] = 'B';
  head[1] = 'M';
  Put32(&head[2], static_cast<std::uint32_t>(total));
  Put32(&head[10], static_cast<std::uint32_t>(BMP_FILEHEADER + start));
  // A FIFO without a reader under the name fails instead of stalling.
  Uniquefd fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (!fd.Valid()) return 0;
  if (!Writefull(fd.Get(), head)) return 0;
  if (!Writefull(fd.Get(), dib.first(static_cast<std::size_t>(body)))) return 0;
  return static_cast<std::uint32_t>(total);
}

// The shown name of a path: its last component (name and extension).
std::string Shownname(const char* path) { return std::filesystem::path(path).filename().string(); }

void Reportfile(const char* format, const std::string& name) {
  char text[STATUS_BYTES];
  // The name and the extension are one string here, so the second %s is empty.
  std::snprintf(text, sizeof text, format, name.c_str(), "");
  Reporterror(text);
}

// Gives a buffer's memory back; clear() would keep it.
template <typename T, typename A>
void Release(std::vector<T, A>& v) {
  std::vector<T, A>().swap(v);
}

// The job a page read on this thread starts, and the memory it may take.
thread_local t_procdata* loadingjob = nullptr;
thread_local t_greypixels* loadingspare = nullptr;

// Maps every page of a fresh image in one call instead of one fault a page as
// the rows arrive: on a single thread the faults cost as much as the copy. A
// kernel without the call refuses it, and the faults come as before.
void Prefault(std::span<std::uint8_t> image) {
  if (const std::span<std::uint8_t> pages = Askhugepages(image); !pages.empty())
    ::madvise(pages.data(), pages.size(), MADV_POPULATE_WRITE);
}

// Reads the colour table and the pixel rows of an accepted bitmap file from
// `fd` (placed right after the 40-byte `info` header) straight into the grey
// image, a band of rows at a time, so that the file's pixels are never all
// held beside it. The bands are read on the worker pool when there is one:
// a fresh image's pages are then also touched first on many cores at once.
// Returns null, or the failure's text: "Unable to read %s%s", "Bitmap is
// truncated" or "Low memory".
const char* Readgrey(int fd, std::span<const std::uint8_t> info, const t_dibheader& hdr, std::uint32_t offbits,
                     t_greypixels& grey) {
  // File bytes per band, about; rows to convert pass through a buffer of
  // each worker's, kept small beside the image.
  constexpr std::size_t BAND = 256 << 10, CONVERTEDBAND = 64 << 10;
  const std::size_t w = static_cast<std::size_t>(hdr.width);
  const std::size_t h = static_cast<std::size_t>(hdr.height);
  const std::size_t stride = static_cast<std::size_t>(Dibstride(hdr));
  // Rows without padding go into the image as they are, converted in place.
  const bool direct = hdr.bitcount == 8 && stride == w;
  const std::size_t bandrows = std::max<std::size_t>(1, (direct ? BAND : CONVERTEDBAND) / stride);
  const int bands = static_cast<int>((h + bandrows - 1) / bandrows);
  std::shared_ptr<t_workerpool> pool;
  if (Workerthreads() > 1 && bands > 1) pool = Sharedpool();
  std::vector<std::uint8_t> prefix;
  // Per worker, made on its first band: rows converted on their way in.
  std::vector<std::vector<std::uint8_t>> rows;
  if (loadingspare != nullptr && loadingspare->capacity() >= w * h) {
    grey.swap(*loadingspare);
    grey.clear();
  }
  Releaseloadingspare();
  try {
    prefix.resize(offbits - BMP_FILEHEADER);
    grey.resize(w * h);
    if (!direct) rows.resize(pool ? static_cast<std::size_t>(pool->Size()) : 1);
  } catch (const std::bad_alloc&) {
    return "Low memory";
  }
  // Many workers touch the pages first side by side instead.
  if (!pool) Prefault(grey);
  std::copy(info.begin(), info.end(), prefix.begin());
  const std::span<std::uint8_t> after(prefix.data() + BMP_INFOHEADER, prefix.size() - BMP_INFOHEADER);
  if (Readfull(fd, after) < after.size()) return "Unable to read %s%s";
  std::array<std::uint8_t, 256> table{};
  if (!Dibgreytable(prefix, hdr, table)) return "Bitmap is truncated";
  bool ramp = true;  // the encoder's pages: nothing to convert
  for (int i = 0; i < 256; i++) ramp = ramp && table[static_cast<std::size_t>(i)] == i;
  std::atomic<bool> failed{false}, lowmemory{false};
  auto readband = [&](int band, int worker) {
    const std::size_t y = static_cast<std::size_t>(band) * bandrows;
    const std::size_t n = std::min(bandrows, h - y);
    const std::uint64_t at = offbits + static_cast<std::uint64_t>(y) * stride;
    std::uint8_t* out = grey.data() + y * w;
    if (direct) {
      if (Preadfull(fd, at, std::span<std::uint8_t>(out, n * w)) < n * w) failed = true;
      if (!ramp)
        for (std::size_t i = 0; i < n * w; i++) out[i] = table[out[i]];
      return;
    }
    std::vector<std::uint8_t>& buf = rows[static_cast<std::size_t>(worker)];
    try {
      buf.resize(bandrows * stride);
    } catch (const std::bad_alloc&) {
      lowmemory = true;
      return;
    }
    if (Preadfull(fd, at, std::span<std::uint8_t>(buf.data(), n * stride)) < n * stride) {
      failed = true;
      return;
    }
    for (std::size_t k = 0; k < n; k++) Dibgreyrow(hdr, table, buf.data() + k * stride, out + k * w);
  };
  if (pool) {
    t_workbatch batch;
    batch.Runall(*pool, bands, readband);
  } else {
    for (int b = 0; b < bands; b++) readband(b, 0);
  }
  if (lowmemory) return "Low memory";
  return failed ? "Unable to read %s%s" : nullptr;
}

// The picture converted: says so and starts decoding it.
void Startgrey(const t_dibheader& hdr, t_greypixels grey) {
  char text[STATUS_BYTES];
  std::snprintf(text, sizeof text, "TWAIN image %i*%i px acquired", hdr.width, hdr.height);
  Message(text, 0);
  Startbitmapdecoding(Loadingjob(), std::move(grey), hdr.width, hdr.height);
}

// What became of a picture handed to the decoder: refused covers a header it
// does not take (silently) and a short colour table (reported).
enum class t_dibstart { started, refused, nomemory };

t_dibstart Startdib(std::span<const std::uint8_t> picture, std::uint32_t offset) {
  if (picture.empty()) return t_dibstart::refused;
  t_dibheader hdr{};
  if (!Readdibheader(picture, hdr) || !Acceptdibheader(hdr)) return t_dibstart::refused;
  t_greypixels grey;
  try {
    if (!Dibtogrey(picture, offset, grey)) {
      Reporterror("Bitmap is truncated");
      return t_dibstart::refused;
    }
  } catch (const std::bad_alloc&) {
    return t_dibstart::nomemory;
  }
  if (gs_scan_rawfile[0] != '\0') {
    gs_scan_raw_bytes = Writerawdump(gs_scan_rawfile, picture, hdr, offset);
    gs_scan_rawfile[0] = '\0';
  }
  Startgrey(hdr, std::move(grey));
  return t_dibstart::started;
}

}  // namespace

int ProcessDIB(std::span<const std::uint8_t> picture, std::uint32_t offset) {
  return Startdib(picture, offset) == t_dibstart::started ? 0 : -1;
}

int Decodebitmap(const char* path) {
  // A new file replaces the waiting pages of the last one.
  Dropscanpages();
  if (path != nullptr && path[0] != '\0') {
    // A path cut to fit would name some other file.
    if (std::string_view(path).size() >= sizeof inbmp) {
      Reportfile("Unable to open %s%s", Shownname(path));
      return -1;
    }
    Copytext(inbmp, sizeof inbmp, path);
  } else if (inbmp[0] == '\0') {
    return -1;
  }
  const std::string name = Shownname(inbmp);
  {
    char text[STATUS_BYTES];
    std::snprintf(text, sizeof text, "Reading %s...", name.c_str());
    Message(text, 0);
  }
  Updatebuttons();
  // Non-blocking, so that a FIFO under the name cannot stall the decoder; only
  // a regular file is read, and there the flag changes nothing.
  Uniquefd fd(::open(inbmp, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Reportfile("Unable to open %s%s", name);
    return -1;
  }
  if (const int started = Decodescanfile(fd.Get(), static_cast<std::uint64_t>(st.st_size), name);
      started != SCAN_BITMAP)
    return started;
  std::array<std::uint8_t, BMP_FILEHEADER + BMP_INFOHEADER> head{};
  if (Readfull(fd.Get(), head) < head.size()) {
    Reportfile("Unable to read %s%s", name);
    return -1;
  }
  std::span<const std::uint8_t> info(head.data() + BMP_FILEHEADER, BMP_INFOHEADER);
  t_dibheader hdr{};
  Readdibheader(info, hdr);
  const std::uint32_t offbits = Dible32(head, 10);
  if (Dible16(head, 0) != 0x4D42 || !Acceptdibheader(hdr) || offbits < BMP_FILEHEADER + BMP_INFOHEADER) {
    Reportfile("Unsupported bitmap type: %s%s", name);
    return -1;
  }
  // Refuse a picture larger than its file before any allocation follows the
  // header's word for its size.
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
  if (offbits + Dibstride(hdr) * static_cast<std::uint64_t>(hdr.height) > length) {
    Reportfile("Bitmap is truncated: %s%s", name);
    return -1;
  }
  // The previous page goes before this one is read, so that two pages never
  // share the memory (a job still running keeps its page).
  if (t_procdata& job = Loadingjob(); job.step == 0) Freeprocdata(job);
  if (gs_scan_rawfile[0] == '\0') {
    t_greypixels grey;
    if (const char* failure = Readgrey(fd.Get(), info, hdr, offbits, grey); failure != nullptr) {
      if (std::string_view(failure).find('%') != std::string_view::npos) {
        Reportfile(failure, name);
      } else {
        Reporterror(failure);
      }
      return -1;
    }
    Startgrey(hdr, std::move(grey));
    return 0;
  }
  // A raw dump writes the picture as read: it is held whole.
  std::vector<std::uint8_t> body;
  try {
    body.resize(static_cast<std::size_t>(length - BMP_FILEHEADER));
  } catch (const std::bad_alloc&) {
    Reporterror("Low memory");
    return -1;
  }
  std::copy(head.begin() + BMP_FILEHEADER, head.end(), body.begin());
  const std::size_t rest = body.size() - BMP_INFOHEADER;
  if (Readfull(fd.Get(), std::span<std::uint8_t>(body.data() + BMP_INFOHEADER, rest)) < rest) {
    Reportfile("Unable to read %s%s", name);
    return -1;
  }
  fd.Reset();
  switch (Startdib(body, offbits - BMP_FILEHEADER)) {
    case t_dibstart::started:
      return 0;
    case t_dibstart::nomemory:
      Reporterror("Low memory");
      return -1;
    case t_dibstart::refused:
      break;
  }
  return -1;
}

t_procdata& Loadingjob() { return loadingjob != nullptr ? *loadingjob : procdata; }

t_loadinto::t_loadinto(t_procdata& job, t_greypixels* spare)
    : previous_(loadingjob), previousspare_(loadingspare) {
  loadingjob = &job;
  loadingspare = spare;
}

void Releaseloadingspare() {
  if (loadingspare != nullptr) Release(*loadingspare);
}

t_loadinto::~t_loadinto() {
  loadingjob = previous_;
  loadingspare = previousspare_;
}

void Startbitmapdecoding(t_procdata& pd, t_greypixels image, int sizex, int sizey) {
  Freeprocdata(pd);
  pd = t_procdata{};
  pd.step = 1;
  pd.data = std::move(image);
  pd.sizex = sizex;
  pd.sizey = sizey;
  pd.mode = bestquality ? 1 : 0;
  Updatebuttons();
}

void Stopbitmapdecoding(t_procdata& pd) {
  Cancelcellbatch(pd);
  pd.step = 0;
  Dropscanpages();
}

void Freeprocdata(t_procdata& pd) {
  Cancelcellbatch(pd);
  Release(pd.data);
  Release(pd.buf1);
  Release(pd.buf2);
  Release(pd.bufx);
  Release(pd.bufy);
  Release(pd.columns);
  Release(pd.blocklist);
  pd.unsharp = nullptr;
  pd.sharp = nullptr;
}

}  // namespace gs
