#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "base/fileio.h"
#include "base/filetime.h"
#include "base/status.h"
#include "base/workerpool.h"
#include "codec/crypto.h"
#include "encoder/coversheet.h"
#include "encoder/pagewriter.h"
#include "encoder/printdata.h"

namespace gs {

t_printdata printdata;

namespace {

constexpr std::uint32_t ATTRIBUTE_READONLY = 0x01;
constexpr std::uint32_t ATTRIBUTE_NORMAL = 0x80;

void Fail(t_printdata& pd, const char* text) {
  Reporterror(text);
  Stopprinting(pd);
}

// Frees a buffer's memory, not only its contents.
void Release(std::vector<std::uint8_t>& v) { std::vector<std::uint8_t>().swap(v); }

void Endcompressor(t_printdata& pd) {
  pd.compressor.reset();  // stops and joins its thread first
  if (pd.bzopen) BZ2_bzCompressEnd(&pd.bzstream);
  pd.bzopen = false;
  pd.bzstream = bz_stream{};
}

// The compressed stream would not fit the padded input's room: store the file
// as it is, reading it again from the start.
void Abandoncompression(t_printdata& pd) {
  Endcompressor(pd);
  pd.compression = 0;
  pd.readhash.Restart();
  if (::lseek(pd.hfile.Get(), 0, SEEK_SET) != 0) {
    Fail(pd, "Unable to read file");
    return;
  }
  pd.readsize = 0;
  // The counter starts again: so does the text beside it.
  Message("Reading file", 0);
  pd.step = 3;
}

void Openinput(t_printdata& pd) {
  // Non-blocking open so that a FIFO cannot stall the step; only regular files
  // are encoded.
  pd.hfile.Reset(::open(pd.infile, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (!pd.hfile.Valid() || ::fstat(pd.hfile.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Fail(pd, "Unable to open file");
    return;
  }
  const int flags = ::fcntl(pd.hfile.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(pd.hfile.Get(), F_SETFL, flags & ~O_NONBLOCK);
  pd.attributes = (st.st_mode & S_IWUSR) ? ATTRIBUTE_NORMAL : ATTRIBUTE_READONLY;
  pd.modified = Unixtofiletime(st.st_mtim);
  if ((pd.modified >> 32) == 0) pd.modified = Unixtofiletime(st.st_ctim);
  if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > MAX_INPUT_BYTES) {
    Fail(pd, "Invalid file size");
    return;
  }
  pd.origsize = static_cast<std::uint32_t>(st.st_size);
  pd.readsize = 0;
  pd.bufsize = (pd.origsize + 15) & ~15U;
  try {
    pd.buf.assign(pd.bufsize, 0);
    pd.readbuf.assign(READ_CHUNK, 0);
  } catch (const std::bad_alloc&) {
    Fail(pd, "Low memory");
    return;
  }
  pd.compression = compression;
  pd.encryption = encryption;
  pd.printheader = printheader;
  pd.printborder = printborder;
  pd.redundancy = redundancy;
  pd.recoverypages = recoverypages;
  pd.step = 2;
}

void Startcompressthread(t_printdata& pd);

void Startcompressor(t_printdata& pd) {
  pd.step = 3;
  if (pd.compression == 0) return;
  const int blocksize = pd.compression < 1 ? 1 : pd.compression > 9 ? 9 : pd.compression;
  pd.bzstream = bz_stream{};
  if (BZ2_bzCompressInit(&pd.bzstream, blocksize, 0, 0) != BZ_OK) {
    pd.bzstream = bz_stream{};
    pd.compression = 0;
    return;
  }
  pd.bzopen = true;
  pd.bzstream.next_out = reinterpret_cast<char*>(pd.buf.data());
  pd.bzstream.avail_out = pd.bufsize;
  Startcompressthread(pd);
}

// One chunk of input into the compressor: taken whole, or the output room
// ran out (the input is then stored as it is), or the compressor failed.
enum class Chunk { taken, full, failed };
Chunk Compresschunk(bz_stream& s, std::span<std::uint8_t> chunk, bool last) {
  s.next_in = reinterpret_cast<char*>(chunk.data());
  s.avail_in = static_cast<unsigned>(chunk.size());
  if (BZ2_bzCompress(&s, BZ_RUN) != BZ_RUN_OK) return Chunk::failed;
  // The compressor stops taking input only when its output room is full.
  if (s.avail_in != 0) return s.avail_out == 0 ? Chunk::full : Chunk::failed;
  return !last && s.avail_out == 0 ? Chunk::full : Chunk::taken;
}

constexpr const char* COMPRESS_FAILED = "Unable to compress data. Try to disable compression.";

void Readchunk(t_printdata& pd) {
  const std::uint32_t n = std::min(pd.origsize - pd.readsize, READ_CHUNK);
  if (Readfull(pd.hfile.Get(), std::span<std::uint8_t>(pd.readbuf.data(), n)) != n) {
    Fail(pd, "Unable to read file");
    return;
  }
  pd.readhash.Add(std::span<const std::uint8_t>(pd.readbuf.data(), n));
  const int percent = static_cast<int>((static_cast<std::uint64_t>(pd.readsize) + n) * 100 / pd.origsize);
  if (pd.compression == 0) {
    Message("Reading file", percent);
    std::memcpy(pd.buf.data() + pd.readsize, pd.readbuf.data(), n);
    pd.readsize += n;
    if (pd.readsize == pd.origsize) pd.step = 4;
    return;
  }
  Message("Compressing file", percent);
  const bool last = pd.readsize + n == pd.origsize;
  switch (Compresschunk(pd.bzstream, std::span<std::uint8_t>(pd.readbuf.data(), n), last)) {
    case Chunk::failed:
      Fail(pd, COMPRESS_FAILED);
      return;
    case Chunk::full:
      Abandoncompression(pd);
      return;
    case Chunk::taken:
      break;
  }
  pd.readsize += n;
  if (last) pd.step = 4;
}

// A compressed input of this many bytes or more is read and compressed on a
// thread of its own, when there are several: the job's steps then only wait
// a moment each, and the loop turns at its own pace meanwhile.
constexpr std::uint32_t COMPRESS_APART = 16 * READ_CHUNK;
constexpr auto COMPRESS_STEP_TIME = std::chrono::milliseconds(15);

// The whole input, chunk after chunk as the steps would take it.
Compressed Compressinput(t_printdata& pd, t_compressthread& c, std::stop_token stop) {
  for (std::uint32_t readsize = 0; readsize < pd.origsize;) {
    if (stop.stop_requested()) return Compressed::stopped;
    const std::uint32_t n = std::min(pd.origsize - readsize, READ_CHUNK);
    const std::span<std::uint8_t> chunk(pd.readbuf.data(), n);
    if (Readfull(pd.hfile.Get(), chunk) != n) return Compressed::unreadable;
    pd.readhash.Add(chunk);
    switch (Compresschunk(pd.bzstream, chunk, readsize + n == pd.origsize)) {
      case Chunk::failed:
        return Compressed::failed;
      case Chunk::full:
        return Compressed::full;
      case Chunk::taken:
        break;
    }
    readsize += n;
    c.done.store(readsize);
  }
  return Compressed::whole;
}

void Startcompressthread(t_printdata& pd) {
  if (pd.origsize < COMPRESS_APART || Workerthreads() <= 1) return;
  auto c = std::make_unique<t_compressthread>();
  std::promise<Compressed> promise;
  c->outcome = promise.get_future();
  // The thread is handed its record: a stop may empty pd.compressor before
  // the thread has begun, and then waits for it.
  t_compressthread& record = *c;
  pd.compressor = std::move(c);
  try {
    record.thread = std::jthread([&pd, &record, p = std::move(promise)](std::stop_token stop) mutable {
      p.set_value(Compressinput(pd, record, stop));
    });
  } catch (const std::system_error&) {
    pd.compressor.reset();  // no thread to be had: the steps compress
  }
}

// Step 3 while the thread compresses: a short wait, the progress, and once it
// has ended what became of the input.
void Awaitcompression(t_printdata& pd) {
  t_compressthread& c = *pd.compressor;
  const bool ended = c.outcome.wait_for(COMPRESS_STEP_TIME) == std::future_status::ready;
  Message("Compressing file", static_cast<int>(std::uint64_t{c.done.load()} * 100 / pd.origsize));
  if (!ended) return;
  const Compressed outcome = c.outcome.get();
  pd.readsize = c.done.load();
  pd.compressor.reset();
  switch (outcome) {
    case Compressed::whole:
      pd.step = 4;
      return;
    case Compressed::full:
      Abandoncompression(pd);
      return;
    case Compressed::unreadable:
      Fail(pd, "Unable to read file");
      return;
    case Compressed::failed:
    case Compressed::stopped:
      Fail(pd, COMPRESS_FAILED);
      return;
  }
}

void Finishstream(t_printdata& pd) {
  if (pd.compression != 0) {
    bz_stream& s = pd.bzstream;
    s.next_in = nullptr;
    s.avail_in = 0;
    const int result = BZ2_bzCompress(&s, BZ_FINISH);
    if (result == BZ_FINISH_OK && s.avail_out == 0) {
      Abandoncompression(pd);
      return;
    }
    if (result != BZ_STREAM_END || s.total_out_hi32 != 0 || s.total_out_lo32 > pd.bufsize) {
      Fail(pd, COMPRESS_FAILED);
      return;
    }
    pd.datasize = s.total_out_lo32;
    Endcompressor(pd);
  } else {
    pd.datasize = pd.origsize;
  }
  const std::optional<t_sha256> digest = pd.readhash.Finish();
  if (!digest) {
    // The cover sheet and the recovery pages carry the digest.
    Fail(pd, ("Unable to encode: " + Cryptounavailable()).c_str());
    return;
  }
  pd.digest = *digest;
  pd.alignedsize = (pd.datasize + 15) & ~15U;
  std::memset(pd.buf.data() + pd.datasize, 0, pd.alignedsize - pd.datasize);
  pd.hfile.Reset();
  Release(pd.readbuf);
  pd.step = 5;
}

void Finishjob(t_printdata& pd) {
  if (pd.pdfoutput != 0) {
    const bool described = pd.printformat == 0 || (pd.pdf && pd.pdf->Addtextpages(pd.paperwidth * 72.0 / pd.ppix,
                                                                                  pd.paperheight * 72.0 / pd.ppiy,
                                                                                  Wraptext(Formattext())));
    if (!described || !pd.pdf || !pd.pdf->Finish()) {
      const std::string failure = pd.pdf ? pd.pdf->Failure() : std::string("Unable to save PDF file");
      pd.pdf.reset();
      Reporterror(failure.c_str());
      Stopprinting(pd);
      return;
    }
    pd.pdf.reset();
    pd.pagefiles.push_back(pd.pdffd >= 0 ? std::string("-") : std::string(pd.outbmp));
  }
  if (pd.printer && !pd.printer->Finish()) {
    Reporterror("Unable to print");
    Stopprinting(pd);
    return;
  }
  Stopprinting(pd);
  Message("", 0);
  pd.finished = 1;
  pd.step = 0;
}

}  // namespace

void Printfile(const char* path, const char* bmppath) {
  t_printdata& pd = printdata;
  Stopprinting(pd);
  pd = t_printdata{};
  const bool pathfits = path != nullptr && std::strlen(path) < PATH_BYTES;
  const bool bmpfits = bmppath == nullptr || std::strlen(bmppath) < PATH_BYTES;
  // A cut path could name a different file: leave it empty so that opening fails.
  if (pathfits && bmpfits) {
    Copytext(pd.infile, sizeof pd.infile, path);
    if (bmppath != nullptr) Copytext(pd.outbmp, sizeof pd.outbmp, bmppath);
  }
  pd.step = 1;
  Updatebuttons();
}

void Printfiletopdf(const char* path, const char* pdfpath) {
  Printfile(path, pdfpath);
  printdata.pdfoutput = 1;
}

void Nextdataprintingstep(t_printdata& pd) {
  switch (pd.step) {
    case 1:
      Openinput(pd);
      break;
    case 2:
      Startcompressor(pd);
      break;
    case 3:
      if (pd.compressor) {
        Awaitcompression(pd);
      } else {
        Readchunk(pd);
      }
      break;
    case 4:
      Finishstream(pd);
      break;
    case 5:
      Encryptdata(pd);
      break;
    case 6:
      Initializeprinting(pd);
      break;
    case 7:
      Printnextpage(pd);
      break;
    case 8:
      Finishjob(pd);
      break;
    default:
      return;
  }
  if (pd.step == 0) Updatebuttons();
}

void Stopprinting(t_printdata& pd) {
  // A page being written is finished, not cut, and counts as written.
  if (const t_pagewritten w = Finishpagewrite(); w.result.result == Outputresult::ok && !w.name.empty())
    pd.pagefiles.push_back(w.name);
  Endcompressor(pd);
  pd.hfile.Reset();
  Release(pd.buf);
  Release(pd.readbuf);
  Release(pd.filebits);
  pd.pdf.reset();
  pd.printer.reset();
  pd.docstarted = 0;
  pd.step = 0;
}

}  // namespace gs
