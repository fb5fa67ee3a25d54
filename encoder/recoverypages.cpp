/*
 * Builds a companion of parity pages that follows a job's data pages, so that lost pages can be
 * recomputed. Planning needs the page geometry and the finished stream, and leaves its result in
 * `pd.recovery`. Starting must wait until the data pages are drawn: it computes parity from the
 * job's buffer, then puts the companion's stream, superblock and page range in the data's place.
 * The page numbering reads the same plan, so both files count as one run of pages.
 */
#include "encoder/recoverypages.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "codec/crc16.h"
#include "codec/erasure.h"
#include "codec/recoveryheader.h"

namespace gs {
namespace {

constexpr int LAST_OUTPUT_PAGE = 9999;
constexpr int ATTRIBUTE_NORMAL = 0x80;

std::uint32_t Align16(std::uint64_t n) { return static_cast<std::uint32_t>((n + 15) & ~std::uint64_t{15}); }

// The companion's stream: on each page the header, then its share of the
// parity.
std::vector<std::uint8_t> Companionstream(const t_recoveryplan& plan, const t_recoveryheader& h,
                                          const std::vector<std::uint8_t>& parity) {
  const std::uint64_t length = Companionlength(parity.size(), plan.chunkbytes, plan.pagesize);
  std::vector<std::uint8_t> stream(Align16(length), 0);
  std::array<std::uint8_t, RECOVERY_HEADER_BYTES> header{};
  Packrecoveryheader(h, header);
  // `q` walks the parity and `at` the pages, so each page carries its own copy of the header. The
  // header and `chunkbytes` together must fit in `pagesize`; a gap after a short share stays zero.
  for (std::uint64_t q = 0, at = 0; q < parity.size(); q += plan.chunkbytes, at += plan.pagesize) {
    std::memcpy(stream.data() + at, header.data(), RECOVERY_HEADER_BYTES);
    const std::size_t n = std::min<std::uint64_t>(plan.chunkbytes, parity.size() - q);
    std::memcpy(stream.data() + at + RECOVERY_HEADER_BYTES, parity.data() + q, n);
  }
  return stream;
}

}  // namespace

void Planrecoverypages(t_printdata& pd) {
  t_recoveryplan& plan = pd.recovery;
  const t_superblock sb = Unpacksuperblock(pd.superblock);
  plan = t_recoveryplan{};
  plan.firstpage = pd.page;
  plan.lastpage = pd.lastpage;
  plan.dataname = std::string(reinterpret_cast<const char*>(sb.name), strnlen(reinterpret_cast<const char*>(sb.name), FILENAME_CHARS));
  plan.dataorigsize = pd.origsize;
  // The digest so far is of the file as read. An encrypting job replaces it with that of the
  // padded encrypted stream, even when no companion follows.
  if (pd.encryption != 0) {
    // Encryption has loaded the module that makes the digest: it cannot be missing here.
    const std::optional<t_sha256> digest =
        Sha256(std::span<const std::uint8_t>(pd.buf.data(), std::min<std::size_t>(pd.alignedsize, pd.buf.size())));
    if (digest) pd.digest = *digest;
  }
  if (pd.pagesize == 0) return;
  // Rounds up: 10000 stream bytes at 3000 a page make 4 chunks.
  plan.k = static_cast<int>((std::uint64_t{pd.alignedsize} + pd.pagesize - 1) / pd.pagesize);
  const int m = Recoverychunks(plan.k, pd.recoverypages);
  if (m == 0) return;
  const std::uint64_t paritybytes = std::uint64_t{static_cast<unsigned>(m)} * pd.pagesize;
  // One parity chunk on each companion page, with the smallest group size
  // that leaves room for the header beside it: a lost page then costs one
  // chunk. Where no group size does, the pages are filled up instead (a lost
  // page may then touch two chunks), as few as can carry them.
  for (const bool onechunk : {true, false}) {
    if (plan.m != 0) break;
    for (int r = std::max(1, pd.redundancy); r <= MAX_REDUNDANCY && !(onechunk && plan.m != 0); r++) {
      t_pageinput in = pd.pageinput;
      in.redundancy = r;
      t_pagegeometry g;
      // The companion is drawn with the grid and bitmap already set up for the data pages, so a
      // group size that changes the grid or width, or needs more height, is passed over.
      if (Pagegeometry(in, g) != 0 || g.nx != pd.nx || g.ny != pd.ny || g.width != pd.width ||
          g.height > pd.height || g.pagesize <= RECOVERY_HEADER_BYTES)
        continue;
      const std::uint32_t chunkbytes = onechunk ? pd.pagesize : g.pagesize - RECOVERY_HEADER_BYTES;
      const std::uint64_t length = Companionlength(paritybytes, chunkbytes, g.pagesize);
      if (length == 0) continue;
      const int pages = static_cast<int>((std::uint64_t{Align16(length)} + g.pagesize - 1) / g.pagesize);
      // The first pass accepts only one page per chunk. The second tries each group size and keeps
      // the fewest pages, the smaller group size winning a tie.
      if (onechunk ? pages != m : plan.m != 0 && pages >= plan.pages) continue;
      plan.m = m;
      plan.redundancy = r;
      plan.pagesize = g.pagesize;
      plan.chunkbytes = chunkbytes;
      plan.pages = pages;
    }
  }
  // Both files share the limit of 10000 pages: 9000 data pages leave room for 1000 more, and with
  // 1001 the companion is dropped.
  if (plan.m != 0 && plan.k + plan.pages > LAST_OUTPUT_PAGE + 1) plan.m = plan.pages = 0;
}

// Returns 1 once the job is switched to the companion, 0 when there is nothing to output, and -1
// after stopping the job for lack of memory. Until the switch only local buffers change, so a 0
// leaves the job as it was.
int Startrecoverypages(t_printdata& pd) {
  t_recoveryplan& plan = pd.recovery;
  if (plan.m == 0 || plan.active != 0) return 0;
  // Turns the range over both files into companion pages: with k = 10, pages 8 to 11 give 0 to 1.
  const int first = std::max(0, plan.firstpage - plan.k);
  const int last = std::min(plan.pages - 1, plan.lastpage - plan.k);
  if (last < first) return 0;
  const std::size_t pagesize = pd.pagesize;
  const std::size_t streamend = std::min<std::size_t>(pd.alignedsize, pd.buf.size());
  std::vector<std::uint8_t> parity, lastchunk, stream;
  t_recoveryheader h;
  const t_superblock data = Unpacksuperblock(pd.superblock);
  try {
    parity.assign(static_cast<std::size_t>(plan.m) * pagesize, 0);
    // The last chunk is padded with zeros to a whole page.
    lastchunk.assign(pagesize, 0);
    std::vector<const std::uint8_t*> chunks;
    for (int i = 0; i < plan.k; i++) {
      const std::size_t at = static_cast<std::size_t>(i) * pagesize;
      if (at + pagesize <= streamend) {
        chunks.push_back(pd.buf.data() + at);
      } else {
        std::memcpy(lastchunk.data(), pd.buf.data() + at, streamend - at);
        chunks.push_back(lastchunk.data());
      }
    }
    std::vector<std::uint8_t*> out;
    for (int j = 0; j < plan.m; j++) out.push_back(parity.data() + static_cast<std::size_t>(j) * pagesize);
    h.k = static_cast<std::uint32_t>(plan.k);
    h.m = static_cast<std::uint32_t>(plan.m);
    h.stripes = Erasurestripes(plan.k, plan.m);
    if (Erasureencode(chunks, out, pagesize, h.stripes) != 0) return 0;
    h.flags = (data.mode & MODE_ENCRYPTED) != 0 ? RECOVERY_DIGEST_OF_STREAM : 0;
    h.mode = data.mode;
    h.attributes = data.attributes;
    h.datasize = data.datasize;
    h.pagesize = data.pagesize;
    h.origsize = data.origsize;
    h.modified = data.modified;
    h.filecrc = data.filecrc;
    h.chunkbytes = plan.chunkbytes;
    h.digest = pd.digest;
    // Copies raw bytes, not a string: under encryption bytes 32 to 63 hold the salt and vector.
    std::memcpy(h.name, data.name, NAME_BYTES);
    stream = Companionstream(plan, h, parity);
  } catch (const std::bad_alloc&) {
    Reporterror("Low memory");
    Stopprinting(pd);
    return -1;
  }
  t_superblock sb{};
  sb.datasize = static_cast<std::uint32_t>(stream.size());
  sb.pagesize = plan.pagesize;
  // The length before rounding up to 16, whereas `datasize` includes the padding.
  sb.origsize = static_cast<std::uint32_t>(Companionlength(parity.size(), plan.chunkbytes, plan.pagesize));
  sb.mode = 0;
  sb.attributes = ATTRIBUTE_NORMAL;
  sb.modified = data.modified;
  sb.filecrc = Crc16(stream);
  Setsuperblockname(sb, Companionname(plan.dataname));
  Packsuperblock(sb, pd.superblock);
  pd.alignedsize = sb.datasize;
  pd.bufsize = sb.datasize;
  // The chunk pointers lead into the old buffer, so it may be replaced only after encoding.
  pd.buf = std::move(stream);
  pd.redundancy = plan.redundancy;
  pd.pagesize = plan.pagesize;
  pd.page = first;
  pd.lastpage = last;
  plan.active = 1;
  return 1;
}

int Outputpage(const t_printdata& pd) { return pd.recovery.active != 0 ? pd.recovery.k + pd.page : pd.page; }

int Outputpages(const t_printdata& pd, int npages) {
  if (pd.recovery.m == 0) return npages;
  return pd.recovery.k + pd.recovery.pages;
}

}  // namespace gs
