#include "fileproc/fileproc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "base/jobwatch.h"
#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "fileproc/recovery.h"
#include "fileproc/saverestored.h"
#include "fileproc/slotcounters.h"

namespace gs {

t_fproc fproc[NFILE];

namespace {

// Bytes 0..31 of the name area are the file name, 32..63 salt and vector.
constexpr int NAME_TEXT_BYTES = 32;

bool Validslot(int slot) { return slot >= 0 && slot < NFILE && fproc[slot].busy != 0; }

// The file CRC tells apart two files whose labels agree in everything else:
// their blocks must never meet in one slot.
bool Matches(const t_fproc& fp, const t_superblock& sb) {
  return Samefilename(fp.name, sb.name) && fp.mode == sb.mode && fp.modified == sb.modified && fp.datasize == sb.datasize &&
         fp.origsize == sb.origsize && static_cast<std::uint16_t>(fp.filecrc) == static_cast<std::uint16_t>(sb.filecrc);
}

// No page of this format carries an empty stream, or a stream or a file beyond
// the encoder's input limit, and an uncompressed file is never longer than its
// stream. A label claiming more would make the slot (or the save) allocate for
// nothing; an empty stream would make a slot that is complete but can never
// be saved.
bool Plausiblesizes(const t_superblock& sb) {
  if (sb.datasize == 0 || sb.datasize > MAX_INPUT_BYTES || sb.origsize > MAX_INPUT_BYTES) return false;
  if ((sb.mode & MODE_COMPRESSED) == 0 && sb.origsize > sb.datasize) return false;
  return true;
}

void Listrempages(t_fproc& fp) {
  std::fill(std::begin(fp.rempages), std::end(fp.rempages), 0);
  const std::vector<int> pages = Missingpages(fp, NREMPAGES);
  std::copy(pages.begin(), pages.end(), fp.rempages);
}

// Rebuilds every group of the page that lacks exactly one data block. Each gap
// holds its own copy of the recovery data, so the rebuild works in place.
void Rebuildgroups(t_fproc& fp) {
  if (fp.ngroup <= 0) return;
  const std::uint64_t r = static_cast<std::uint64_t>(fp.ngroup);
  const std::uint64_t groupbytes = r * DATA_BYTES;
  std::uint64_t g = r * (fp.minpageaddr / groupbytes);
  const std::uint64_t last = r * (fp.maxpageaddr / groupbytes);
  const std::uint64_t nblock = static_cast<std::uint64_t>(fp.nblock);
  while (g <= last) {
    const std::uint64_t end = g + r;
    if (end > nblock) break;  // a group reaching past the file is never rebuilt
    int gaps = 0;
    std::uint64_t k = 0;
    for (std::uint64_t i = g; i < end; i++) {
      if (fp.datavalid[i] == BLOCK_RECOVERY) {
        fp.datavalid[i] = BLOCK_MISSING;
        gaps++;
        k = i;
      }
    }
    if (gaps == 1) {
      std::span<std::uint8_t, DATA_BYTES> rebuilt(fp.data.data() + k * DATA_BYTES, DATA_BYTES);
      Complementdata(rebuilt);
      for (std::uint64_t i = g; i < end; i++) {
        if (i == k) continue;
        Xorblockdata(rebuilt, std::span<const std::uint8_t, DATA_BYTES>(fp.data.data() + i * DATA_BYTES, DATA_BYTES));
      }
      fp.datavalid[k] = BLOCK_PRESENT;
      fp.recoveredblocks++;
      fp.ndata++;
    }
    g = end;
  }
}

// A complete file is announced, or saved at once with autosave.
void Completefile(int slot) {
  if (autosave == 0) {
    Message("File restored. Press \"Save\" to save it to disk", 0);
  } else {
    Message("File complete", 0);
    Saverestoredfile(slot, 0);
  }
}

}  // namespace

// The file name compares without regard to case, up to its terminator. Salt
// and vector must be equal byte for byte: two encryptions of one file carry
// different keys, and mixing their blocks would spoil both.
bool Samefilename(const std::uint8_t* a, const std::uint8_t* b) {
  for (int i = 0; i < NAME_TEXT_BYTES; i++) {
    if (std::tolower(a[i]) != std::tolower(b[i])) return false;
    if (a[i] == 0) break;
  }
  return std::memcmp(a + NAME_TEXT_BYTES, b + NAME_TEXT_BYTES, NAME_BYTES - NAME_TEXT_BYTES) == 0;
}

void Updatefileinfo(int slot, const t_fproc* fp) {
  if (const t_jobwatch* watch = Jobwatchhere(); watch != nullptr && watch->fileinfo) watch->fileinfo(slot, fp);
  auto& hooks = Shellhooks();
  if (hooks.updatefileinfo) hooks.updatefileinfo(slot, fp);
}

int Startnextpage(const t_superblock& sb) {
  int slot = -1;
  int freeslot = -1;
  for (int i = 0; i < NFILE; i++) {
    if (fproc[i].busy == 0) {
      if (freeslot < 0) freeslot = i;
      continue;
    }
    if (Matches(fproc[i], sb)) {
      slot = i;
      if (fproc[i].pagesize != sb.pagesize) fproc[i].pagesize = 0;
      break;
    }
  }
  if (slot < 0) {
    if (freeslot < 0) {
      Reporterror("Maximal number of processed files exceeded");
      return -1;
    }
    if (!Plausiblesizes(sb)) {
      Reporterror("Invalid file size on page label");
      return -1;
    }
    t_fproc fresh;
    fresh.nblock = static_cast<int>((static_cast<std::uint64_t>(sb.datasize) + DATA_BYTES - 1) / DATA_BYTES);
    try {
      fresh.datavalid = Zeroedbuffer(static_cast<std::size_t>(fresh.nblock));
      fresh.data = Zeroedbuffer(static_cast<std::size_t>(fresh.nblock) * DATA_BYTES);
    } catch (const std::bad_alloc&) {
      Reporterror("Low memory");
      return -1;
    }
    std::memcpy(fresh.name, sb.name, NAME_BYTES);
    fresh.modified = sb.modified;
    fresh.attributes = sb.attributes;
    fresh.filecrc = sb.filecrc;
    fresh.datasize = sb.datasize;
    fresh.pagesize = sb.pagesize;
    fresh.origsize = sb.origsize;
    fresh.mode = sb.mode;
    if (fresh.pagesize != 0) {
      const std::uint64_t npages = (static_cast<std::uint64_t>(fresh.datasize) + fresh.pagesize - 1) / fresh.pagesize;
      fresh.npages = static_cast<int>(npages);
      for (int p = 0; p < NREMPAGES && p < fresh.npages; p++) fresh.rempages[p] = p + 1;
    }
    fresh.busy = 1;
    slot = freeslot;
    fproc[slot] = std::move(fresh);
  }
  t_fproc& fp = fproc[slot];
  fp.page = sb.page;
  fp.ngroup = sb.ngroup;
  fp.minpageaddr = 0xFFFFFFFF;
  fp.maxpageaddr = 0;
  Updatefileinfo(slot, &fp);
  return slot;
}

int Addblock(const t_block& block, int slot) {
  if (!Validslot(slot)) return -1;
  t_fproc& fp = fproc[slot];
  const std::uint64_t nblock = static_cast<std::uint64_t>(fp.nblock);
  if (block.recsize != 0) {
    if (fp.ngroup <= 0 || block.recsize != static_cast<std::uint32_t>(fp.ngroup) * DATA_BYTES ||
        block.addr % block.recsize != 0)
      return -1;
    const std::uint64_t first = block.addr / DATA_BYTES;
    for (std::uint64_t i = first; i < first + static_cast<std::uint64_t>(fp.ngroup); i++) {
      if (i >= nblock) return -1;
      if (fp.datavalid[i] == BLOCK_MISSING) {
        std::memcpy(fp.data.data() + i * DATA_BYTES, block.data, DATA_BYTES);
        fp.datavalid[i] = BLOCK_RECOVERY;
      }
    }
    fp.minpageaddr = std::min(fp.minpageaddr, block.addr);
    fp.maxpageaddr = std::max(fp.maxpageaddr, block.addr + block.recsize);
    return 0;
  }
  if (block.addr % DATA_BYTES != 0) return -1;
  const std::uint64_t i = block.addr / DATA_BYTES;
  if (i >= nblock) return -1;
  if (fp.datavalid[i] != BLOCK_PRESENT) {
    std::memcpy(fp.data.data() + i * DATA_BYTES, block.data, DATA_BYTES);
    fp.datavalid[i] = BLOCK_PRESENT;
    fp.ndata++;
  }
  fp.minpageaddr = std::min(fp.minpageaddr, block.addr);
  fp.maxpageaddr = std::max(fp.maxpageaddr, block.addr + static_cast<std::uint32_t>(DATA_BYTES));
  return 0;
}

int Finishpage(int slot, int ngood, int nbad, std::uint32_t nrestored) {
  if (!Validslot(slot)) return -1;
  t_fproc& fp = fproc[slot];
  fp.goodblocks += ngood;
  fp.badblocks += nbad;
  fp.restoredbytes += nrestored;
  Rebuildgroups(fp);
  if (fp.pagesize != 0 && Missingblocks(fp, fp.page) > 0)
    Message("Unrecoverable errors on page, please scan it again", 0);
  else if (nbad > 0)
    Message("Page processed, all bad blocks successfully restored", 0);
  else
    Message("Page processed", 0);
  Listrempages(fp);
  Updatefileinfo(slot, &fp);
  // Recovery pages, of this file or held for another, may complete a file;
  // they are held for it, never saved as a file of their own.
  const int rebuilt = Recoverafterpage(slot);
  if (rebuilt >= 0 && rebuilt != slot) Completefile(rebuilt);
  if (Validslot(slot) && !Isrecoveryslot(slot) && fp.ndata == fp.nblock) Completefile(slot);
  return 0;
}

void Closefproc(int slot) {
  if (slot < 0 || slot >= NFILE) return;
  Recoveryclosing(slot);
  fproc[slot] = t_fproc{};
  Updatefileinfo(slot, &fproc[slot]);
}

void Closeallfproc() {
  for (int i = 0; i < NFILE; i++) Closefproc(i);
}

}  // namespace gs
