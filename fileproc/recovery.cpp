/*
 * Fills in the missing blocks of one slot's file from the recovery pages loaded in another slot,
 * its companion. Recoverafterpage drives the work once a page is in: it learns from the page's
 * header whether the slot is a companion, finds the partner slot by matching that header against
 * the file's label, and starts the rebuild when blocks are still missing. The rebuild either
 * completes the file and passes a checksum or leaves the blocks marked missing. The array `state`
 * runs parallel to `fproc` and carries what was learned between calls, until Recoveryclosing
 * resets a slot's entry. Checkrecovereddigest then tests the content against the header's digest.
 */
#include "fileproc/recovery.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "codec/crc16.h"
#include "codec/crypto.h"
#include "codec/erasure.h"
#include "codec/recoveryheader.h"
#include "codec/sha256.h"
#include "fileproc/fileproc.h"

namespace gs {
namespace {

// For a companion, `header` is the one read from its own pages. A rebuilt data slot gets a copy of
// its companion's header instead, so the digest stays at hand after the companion is closed.
struct t_slotrecovery {
  int companion = 0;
  t_recoveryheader header;
  int rebuilt = 0;
  int checkdigest = 0;  // the content must have `header.digest` when saved
  std::string message;
};

// Indexed by the same slot number as `fproc`. An entry left over from an earlier file would make
// the next file in that slot pass for a companion, so it must be reset on closing.
t_slotrecovery state[NFILE];

// The range is tested before the array is read, so a slot number such as -1 simply counts as not
// busy.
bool Busy(int slot) { return slot >= 0 && slot < NFILE && fproc[slot].busy != 0; }

// A name may fill the whole field with no terminating zero, hence the bounded length.
std::string Nametext(const std::uint8_t* name) {
  return std::string(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), FILENAME_CHARS));
}

void Say(int slot, const std::string& text, bool error) {
  state[slot].message = text;
  if (error)
    Reporterror(text.c_str());
  else
    Message(text.c_str(), 0);
}

// The CRCs are compared as 16-bit values, so differing upper bits of the ints, as from sign
// extension, do not matter: 0xFFFF8001 and 0x8001 are equal here.
bool Sameidentity(const t_recoveryheader& h, const std::uint8_t* name, std::uint64_t modified, std::uint32_t datasize,
                  std::uint32_t origsize, std::uint32_t pagesize, int mode, int filecrc) {
  return Samefilename(h.name, name) && h.modified == modified && h.datasize == datasize && h.origsize == origsize &&
         h.pagesize == pagesize && h.mode == mode && static_cast<std::uint16_t>(h.filecrc) == static_cast<std::uint16_t>(filecrc);
}

bool Belongs(const t_recoveryheader& h, const t_fproc& fp) {
  // Decryption clears the mode bit of a slot that was encrypted.
  const int mode = fp.mode | (h.mode & MODE_ENCRYPTED);
  // Setting the header's encrypted bit in the slot's mode lets a header made for an encrypted file
  // match both before and after decryption. A header without that bit still does not match an
  // encrypted slot.
  return Sameidentity(h, fp.name, fp.modified, fp.datasize, fp.origsize, fp.pagesize, mode, fp.filecrc);
}

// The header on the slot's current page, when the slot is a companion: its
// own label must be what the header makes of it.
enum class Header { none, valid, forged };
// Gives `none` while a header block is missing or the four leading bytes differ, so an ordinary
// file is never refused. Only a page that has those bytes and then fails a test is `forged`. `out`
// is written for `valid` alone.
Header Readheader(const t_fproc& fp, t_recoveryheader& out) {
  if (fp.pagesize <= RECOVERY_HEADER_BYTES || fp.pagesize % DATA_BYTES != 0 || fp.page < 1) return Header::none;
  // Pages count from 1 and each starts with its header, so with a page size of 1000 the header of
  // page 3 is at byte 2000.
  const std::uint64_t at = std::uint64_t{static_cast<unsigned>(fp.page - 1)} * fp.pagesize;
  const std::uint64_t first = at / DATA_BYTES;
  const std::uint64_t blocks = RECOVERY_HEADER_BYTES / DATA_BYTES;
  if (first + blocks > static_cast<std::uint64_t>(fp.nblock)) return Header::none;
  for (std::uint64_t i = first; i < first + blocks; i++)
    if (fp.datavalid[i] != BLOCK_PRESENT) return Header::none;
  const std::uint8_t* bytes = fp.data.data() + at;
  if (std::memcmp(bytes, "GSRP", 4) != 0) return Header::none;
  const auto h = Unpackrecoveryheader(std::span<const std::uint8_t, RECOVERY_HEADER_BYTES>(bytes, RECOVERY_HEADER_BYTES));
  if (!h) return Header::forged;
  // The m parity chunks are one data page long each; from their total follows the length a genuine
  // companion must have. Its size is then that length rounded up to a multiple of 16, so 1000
  // becomes 1008.
  const std::uint64_t length = Companionlength(std::uint64_t{h->m} * h->pagesize, h->chunkbytes, fp.pagesize);
  std::uint8_t expected[NAME_BYTES] = {};
  const std::string name = Companionname(Nametext(h->name));
  std::memcpy(expected, name.data(), name.size());
  if (length == 0 || fp.mode != 0 || fp.origsize != length ||
      fp.datasize != ((length + 15) & ~std::uint64_t{15}) || !Samefilename(fp.name, expected))
    return Header::forged;
  out = *h;
  return Header::valid;
}

// Returns the lowest matching slot, or -1 when no companion of this file is loaded.
int Companionof(int dataslot) {
  for (int c = 0; c < NFILE; c++)
    if (Busy(c) && state[c].companion != 0 && Belongs(state[c].header, fproc[dataslot])) return c;
  return -1;
}

// The reverse search. It reads the companion's stored header, so that must be set first;
// companions are skipped, which also keeps a slot from finding itself.
int Dataslotof(int companion) {
  for (int d = 0; d < NFILE; d++)
    if (Busy(d) && state[d].companion == 0 && Belongs(state[companion].header, fproc[d])) return d;
  return -1;
}

// Learns whether `slot` holds recovery pages; false when it was refused.
bool Identify(int slot) {
  t_slotrecovery& st = state[slot];
  // Once accepted, a companion keeps its first header; those on later pages are not read.
  if (st.companion != 0) return true;
  t_recoveryheader h;
  const Header read = Readheader(fproc[slot], h);
  // Either a plain data file or a page whose header is not yet complete. The slot is kept and
  // looked at again after the next page.
  if (read == Header::none) return true;
  const std::string name = Nametext(fproc[slot].name);
  if (read == Header::forged) {
    Say(slot, "Recovery pages " + name + " with a damaged or forged header: not used", true);
    Closefproc(slot);
    return false;
  }
  // Both fields must be set before Dataslotof is called, as it compares the files against this
  // header.
  st.companion = 1;
  st.header = h;
  Updatefileinfo(slot, &fproc[slot]);
  if (Dataslotof(slot) >= 0) return true;
  // A loaded file with the same name but another size, time or checksum means the pages belong
  // elsewhere. With no file of that name the companion stays and waits for one.
  for (int d = 0; d < NFILE; d++) {
    if (Busy(d) && state[d].companion == 0 && Samefilename(fproc[d].name, h.name)) {
      Say(slot, "Recovery pages " + name + " belong to another file of that name: not used", true);
      Closefproc(slot);
      return false;
    }
  }
  return true;
}

// Where the blocks of the data file and of the parity chunks are, and which
// of them are held.
struct t_layout {
  t_fproc* data;
  t_fproc* comp;
  const t_recoveryheader* h;
  // There are k data chunks and m parity chunks, each one page of the data file long; data chunk i
  // is page i + 1.
  int k, m;
  std::uint64_t bpp;  // blocks per chunk
  // Blocks past the end of the file count as held, because they are known to be zeros. With 100
  // blocks per chunk and 250 in the file, block 60 of chunk 2 has index 260 and is held.
  bool Dataheld(int i, std::uint64_t b) const {
    const std::uint64_t idx = static_cast<std::uint64_t>(i) * bpp + b;
    return idx >= static_cast<std::uint64_t>(data->nblock) || data->datavalid[idx] == BLOCK_PRESENT;
  }
  // Gives a byte offset into the companion's data, not a block index; Parityheld divides it by
  // DATA_BYTES.
  std::uint64_t Parityoffset(int j, std::uint64_t b) const {
    return Companionoffset(static_cast<std::uint64_t>(j) * h->pagesize + b * DATA_BYTES, h->chunkbytes, comp->pagesize);
  }
  bool Parityheld(int j, std::uint64_t b) const { return comp->datavalid[Parityoffset(j, b) / DATA_BYTES] == BLOCK_PRESENT; }
};

// Runs of block columns with one pattern of held chunks, broken where a
// parity chunk goes on to the next companion page (the header lies between).
struct t_run {
  // `last` is one past the final block column of the run.
  std::uint64_t first, last;
  // The k data chunks come first, then the m parity chunks; 1 means held.
  std::vector<std::uint8_t> held;
};

std::vector<t_run> Runs(const t_layout& l) {
  std::set<std::uint64_t> breaks;
  for (int j = 0; j < l.m; j++) {
    const std::uint64_t q0 = static_cast<std::uint64_t>(j) * l.h->pagesize;
    // Starts at the first multiple of chunkbytes above the chunk's start. With a page size of 1000
    // and chunkbytes of 700, chunk 1 covers 1000 to 1999 and is cut at 1400, so a run must break
    // 400 bytes in. Rebuild relies on this, since it passes one pointer per chunk for a whole run.
    for (std::uint64_t t = (q0 / l.h->chunkbytes + 1) * l.h->chunkbytes; t < q0 + l.h->pagesize; t += l.h->chunkbytes)
      breaks.insert((t - q0) / DATA_BYTES);
  }
  std::vector<t_run> runs;
  std::vector<std::uint8_t> held(static_cast<std::size_t>(l.k + l.m));
  for (std::uint64_t b = 0; b < l.bpp; b++) {
    for (int i = 0; i < l.k; i++) held[static_cast<std::size_t>(i)] = l.Dataheld(i, b) ? 1 : 0;
    for (int j = 0; j < l.m; j++) held[static_cast<std::size_t>(l.k + j)] = l.Parityheld(j, b) ? 1 : 0;
    if (runs.empty() || runs.back().held != held || breaks.count(b) != 0)
      runs.push_back({b, b + 1, held});
    else
      runs.back().last = b + 1;
  }
  return runs;
}

// Chunks each stripe of a run still lacks beyond what its parity makes up.
int Shortfall(const t_run& run, int k, int m, int stripes) {
  int total = 0;
  // Chunk i belongs to stripe i % stripes, for data and parity alike. With k = 5, m = 2 and two
  // stripes, losing chunks 0 and 2 costs stripe 0 two chunks against one parity chunk, a shortfall
  // of 1. Spare parity in stripe 1 cannot help, hence the clamp at 0.
  for (int s = 0; s < stripes; s++) {
    int lost = 0, parity = 0;
    for (int i = s; i < k; i += stripes) lost += run.held[static_cast<std::size_t>(i)] == 0 ? 1 : 0;
    for (int j = s; j < m; j += stripes) parity += run.held[static_cast<std::size_t>(k + j)] != 0 ? 1 : 0;
    total += std::max(0, lost - parity);
  }
  return total;
}

std::string Pagelist(const std::set<int>& pages) {
  std::string s;
  int n = 0;
  for (int p : pages) {
    if (n++ == 8) {
      s += ", ...";
      break;
    }
    s += (s.empty() ? "" : ", ") + std::to_string(p);
  }
  return s;
}

// Names what the two files would still need.
void Saywhatisneeded(int dataslot, const t_layout& l, const std::vector<t_run>& runs) {
  int needed = 0;
  std::set<int> datapages, recpages;
  for (const t_run& run : runs) {
    // The worst run decides, not the sum, because one whole page supplies its chunk to all runs.
    needed = std::max(needed, Shortfall(run, l.k, l.m, l.h->stripes));
    for (int i = 0; i < l.k; i++)
      if (run.held[static_cast<std::size_t>(i)] == 0) datapages.insert(i + 1);
    for (int j = 0; j < l.m; j++)
      if (run.held[static_cast<std::size_t>(l.k + j)] == 0) {
        recpages.insert(static_cast<int>(l.Parityoffset(j, run.first) / l.comp->pagesize) + 1);
        recpages.insert(static_cast<int>(l.Parityoffset(j, run.last - 1) / l.comp->pagesize) + 1);
      }
  }
  const std::string name = Nametext(l.data->name);
  std::string text = name + " cannot be rebuilt yet: " + std::to_string(needed) + " more of pages " + Pagelist(datapages);
  if (!recpages.empty()) text += " or recovery pages " + Pagelist(recpages);
  text += " needed";
  Say(dataslot, text, false);
}

// What the rebuild did, page by page.
std::string Rebuiltpages(const t_fproc& fp, const std::vector<std::uint64_t>& blocks) {
  // Expects `blocks` in ascending order: a page is recognised only by comparing with the last one
  // added.
  const std::uint64_t bpp = fp.pagesize / DATA_BYTES;
  std::vector<std::pair<int, std::uint64_t>> pages;  // page, blocks rebuilt
  for (std::uint64_t idx : blocks) {
    const int page = static_cast<int>(idx / bpp) + 1;
    if (pages.empty() || pages.back().first != page) pages.push_back({page, 0});
    pages.back().second++;
  }
  std::string text;
  for (std::size_t i = 0; i < pages.size(); i++) {
    if (i == 8) {
      text += ", ...";
      break;
    }
    const auto [page, n] = pages[i];
    // The last page may be short. With 250 blocks and 100 per page, page 3 has 50, so 50 rebuilt
    // blocks there mean the page was missing, not damaged.
    const std::uint64_t onpage = std::min<std::uint64_t>(bpp, static_cast<std::uint64_t>(fp.nblock) - (page - 1) * bpp);
    text += (i == 0 ? "page " : ", page ") + std::to_string(page);
    text += n == onpage ? " missing" : " damaged (" + std::to_string(n) + (n == 1 ? " block)" : " blocks)");
  }
  return text + ": rebuilt from the recovery pages";
}

// Rebuilds every missing block of `dataslot` from `comp`, all or nothing.
// Returns true when the file is now complete.
bool Rebuild(int dataslot, int comp) {
  t_fproc& fp = fproc[dataslot];
  const t_recoveryheader& h = state[comp].header;
  t_layout l{&fp, &fproc[comp], &h, static_cast<int>(h.k), static_cast<int>(h.m), h.pagesize / DATA_BYTES};
  if (fp.pagesize != h.pagesize || static_cast<std::uint64_t>(fp.nblock) > l.bpp * h.k) return false;
  // More blocks missing than parity blocks held can never be rebuilt: said
  // without looking at every block, which for a long file would cost a pass
  // over all its blocks on every page.
  const t_fproc& cp = fproc[comp];
  const long long headerblocks = static_cast<long long>(cp.npages) * (RECOVERY_HEADER_BYTES / DATA_BYTES);
  const long long shortfall = static_cast<long long>(fp.nblock - fp.ndata) - (cp.ndata - headerblocks);
  // Smaller sets skip this shortcut and go through the runs below, which lets the message name the
  // pages.
  if (shortfall > 0 && h.k + h.m > ERASURE_MAX_CHUNKS) {
    const long long pages = (shortfall + static_cast<long long>(l.bpp) - 1) / static_cast<long long>(l.bpp);
    Say(dataslot, Nametext(fp.name) + " cannot be rebuilt yet: " + std::to_string(pages) + " more pages needed", false);
    return false;
  }
  std::vector<t_run> runs;
  std::vector<std::uint8_t> lastchunk;
  try {
    runs = Runs(l);
    // All runs are checked before any is restored, so a shortfall in a late run leaves the file
    // untouched.
    for (const t_run& run : runs) {
      if (Shortfall(run, l.k, l.m, h.stripes) > 0) {
        Saywhatisneeded(dataslot, l, runs);
        return false;
      }
    }
    lastchunk.assign(h.pagesize, 0);
  } catch (const std::bad_alloc&) {
    Say(dataslot, "Low memory", true);
    return false;
  }
  // The last chunk reaches past the slot's blocks: it is rebuilt in a copy
  // padded with zeros.
  const std::uint64_t lastat = static_cast<std::uint64_t>(l.k - 1) * h.pagesize;
  const std::uint64_t held = static_cast<std::uint64_t>(fp.nblock) * DATA_BYTES;
  // With k = 3, a page size of 1000 and 2500 bytes of blocks, the last chunk starts at 2000 and
  // would end at 3000; 500 bytes are copied and the rest stays zero.
  const bool padded = lastat + h.pagesize > held;
  if (padded) std::memcpy(lastchunk.data(), fp.data.data() + lastat, held - lastat);
  std::vector<std::uint64_t> blocks;
  for (t_run& run : runs) {
    // A run lacking only parity needs no work, since lost parity is not restored for its own sake.
    if (std::all_of(run.held.begin(), run.held.begin() + l.k, [](std::uint8_t v) { return v != 0; })) continue;
    std::vector<std::uint8_t*> chunks;
    const std::uint64_t at = run.first * DATA_BYTES;
    for (int i = 0; i < l.k; i++) {
      std::uint8_t* base = padded && i == l.k - 1 ? lastchunk.data() : fp.data.data() + static_cast<std::uint64_t>(i) * h.pagesize;
      chunks.push_back(base + at);
    }
    for (int j = 0; j < l.m; j++) chunks.push_back(l.comp->data.data() + l.Parityoffset(j, run.first));
    // The flags as they were tell which chunks were lost, whatever the restore does to run.held.
    const std::vector<std::uint8_t> before = run.held;
    Erasurerestore(chunks, run.held, l.k, l.m, h.stripes, (run.last - run.first) * DATA_BYTES);
    for (int i = 0; i < l.k; i++) {
      if (before[static_cast<std::size_t>(i)] != 0) continue;
      for (std::uint64_t b = run.first; b < run.last; b++) {
        const std::uint64_t idx = static_cast<std::uint64_t>(i) * l.bpp + b;
        if (idx < static_cast<std::uint64_t>(fp.nblock)) blocks.push_back(idx);
      }
    }
  }
  if (padded) std::memcpy(fp.data.data() + lastat, lastchunk.data(), held - lastat);
  // Runs go by block column, so the indexes come out mixed across pages.
  std::sort(blocks.begin(), blocks.end());
  for (std::uint64_t idx : blocks) {
    fp.datavalid[idx] = BLOCK_PRESENT;
    fp.ndata++;
  }
  // Nothing wrong is ever kept: the stream must be the one the label and the
  // recovery pages describe.
  const std::span<const std::uint8_t> stream(fp.data.data(), std::min<std::size_t>(fp.datasize, fp.data.size()));
  const bool encrypted = (fp.mode & MODE_ENCRYPTED) != 0;
  // An encrypted stream must match the SHA-256 digest, and is refused if the header's digest is
  // not of the stream or cannot be computed. Otherwise the 16-bit CRC decides here and the digest
  // is checked later on the content.
  const bool right = fp.ndata == fp.nblock &&
                     (encrypted ? (h.flags & RECOVERY_DIGEST_OF_STREAM) != 0 && Sha256(stream) == std::optional(h.digest)
                                : Crc16(stream) == static_cast<std::uint16_t>(fp.filecrc));
  if (!right) {
    // Only the blocks added here are marked missing again; those read from paper keep their flags.
    for (std::uint64_t idx : blocks) {
      fp.datavalid[idx] = BLOCK_MISSING;
      fp.ndata--;
    }
    Say(dataslot, "Recovery pages of " + Nametext(fp.name) + " do not match the file: not used", true);
    Closefproc(comp);
    return false;
  }
  fp.recoveredblocks += static_cast<int>(blocks.size());
  state[dataslot].rebuilt += static_cast<int>(blocks.size());
  state[dataslot].checkdigest = encrypted ? 0 : 1;
  state[dataslot].header = h;
  std::fill(std::begin(fp.rempages), std::end(fp.rempages), 0);
  Say(dataslot, Rebuiltpages(fp, blocks), false);
  Updatefileinfo(dataslot, &fp);
  return true;
}

}  // namespace

t_recoveryinfo Recoveryinfo(int slot) {
  t_recoveryinfo info;
  if (!Busy(slot)) return info;
  info.companion = state[slot].companion;
  info.dataslot = state[slot].companion != 0 ? Dataslotof(slot) : -1;
  info.rebuiltblocks = state[slot].rebuilt;
  info.message = state[slot].message;
  return info;
}

bool Isrecoveryslot(int slot) { return Busy(slot) && state[slot].companion != 0; }

// Works from either side, as the page that makes the rebuild possible may belong to the file or to
// its companion. Returns the data slot just completed, or -1.
int Recoverafterpage(int slot) {
  // Identify may have closed the slot, so nothing more may be done with it after a refusal.
  if (!Busy(slot) || !Identify(slot)) return -1;
  const int dataslot = state[slot].companion != 0 ? Dataslotof(slot) : slot;
  const int comp = state[slot].companion != 0 ? slot : Companionof(slot);
  if (dataslot < 0 || comp < 0) return -1;
  const t_fproc& fp = fproc[dataslot];
  if (fp.nblock == 0 || fp.ndata == fp.nblock || fp.pagesize == 0) return -1;
  return Rebuild(dataslot, comp) ? dataslot : -1;
}

void Recoveryclosing(int slot) {
  if (slot < 0 || slot >= NFILE) return;
  const t_fproc& fp = fproc[slot];
  // A complete file takes its companion with it. An incomplete one leaves the recovery pages
  // loaded. The slot's label must still be intact here, because Companionof matches against it.
  if (fp.busy != 0 && state[slot].companion == 0 && fp.nblock > 0 && fp.ndata == fp.nblock) {
    const int comp = Companionof(slot);
    state[slot] = t_slotrecovery{};
    if (comp >= 0) Closefproc(comp);
  }
  state[slot] = t_slotrecovery{};
}

int Checkrecovereddigest(int slot, std::span<const std::uint8_t> content) {
  if (!Busy(slot) || state[slot].checkdigest == 0) return 0;
  const std::optional<t_sha256> digest = Sha256(content);
  // An empty result never equals a digest, so a failed SHA-256 computation also blocks saving.
  if (digest == state[slot].header.digest) return 0;
  Say(slot,
      digest ? std::string("SHA-256 of the rebuilt file does not match its recovery pages: not saved")
             : "SHA-256 of the rebuilt file cannot be checked: " + Cryptounavailable() + ": not saved",
      true);
  return -1;
}

}  // namespace gs
