#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/status.h"
#include "base/workerpool.h"
#include "decoder/cellbatch.h"
#include "decoder/decodestages.h"
#include "decoder/procdata.h"
#include "decoder/qualitymap.h"
#include "decoder/recognizebits.h"
#include "decoder/scanpages.h"
#include "decoder/secondline.h"

namespace gs {

t_procdata procdata;

t_decodestages& Decodestages() {
  static t_decodestages stages;
  return stages;
}

namespace {

// A grid position beyond this many pixels cannot belong to a picture of at
// most 32768 pixels; refusing it keeps the line shifts below bounded.
constexpr float MAXGRIDPOS = 1.0e6f;

// Moves the reference line `peak` back by whole pitches until it lies left of
// (below) the picture plus a border, so that cell 0 covers the picture's edge.
float Shiftpeak(float peak, float step, float angle, float border, int size) {
  float a = std::fabs(static_cast<float>(size) * angle);
  float lim = -(angle >= 0 ? a : 0.0f) - step * border;
  while (peak - step > lim) peak -= step;
  return peak;
}

// Step 6: the geometry of the cells and the buffers of one block window.
void Prepareblocks(t_procdata& pd) {
  const bool sane = std::isfinite(pd.xstep) && std::isfinite(pd.ystep) && pd.xstep >= 1 && pd.ystep >= 1 &&
                    std::isfinite(pd.xpeak) && std::isfinite(pd.ypeak) && std::fabs(pd.xpeak) < MAXGRIDPOS &&
                    std::fabs(pd.ypeak) < MAXGRIDPOS && std::fabs(pd.xangle) < 1 && std::fabs(pd.yangle) < 1 &&
                    std::isfinite(pd.sharpfactor);
  if (!sane) {
    Reporterror("No grid");
    pd.step = 0;
    return;
  }
  if (!(pd.blockborder > 0)) pd.blockborder = std::max(std::fabs(pd.xangle), std::fabs(pd.yangle)) * 5.0f + 0.4f;
  // The sharpening grows as the dots get smaller.
  double sharp = pd.sharpfactor + 1.3 / (std::max(pd.xstep, pd.ystep) / 35.0) - 0.1;
  pd.sharpfactor = static_cast<float>(std::clamp(sharp, 0.0, 2.0));
  pd.xpeak = Shiftpeak(pd.xpeak, pd.xstep, pd.xangle, pd.blockborder, pd.sizey);
  pd.nposx =
      static_cast<int>((std::fabs(static_cast<float>(pd.sizey) * pd.xangle) + static_cast<float>(pd.sizex)) / pd.xstep);
  pd.ypeak = Shiftpeak(pd.ypeak, pd.ystep, pd.yangle, pd.blockborder, pd.sizex);
  pd.nposy =
      static_cast<int>((std::fabs(static_cast<float>(pd.sizex) * pd.yangle) + static_cast<float>(pd.sizey)) / pd.ystep);
  Initqualitymap(pd.nposx, pd.nposy);
  pd.bufdx = static_cast<int>(pd.xstep * (2 * pd.blockborder + 1) + 1);
  pd.bufdy = static_cast<int>(pd.ystep * (2 * pd.blockborder + 1) + 1);
  try {
    const std::size_t window = static_cast<std::size_t>(pd.bufdx) * static_cast<std::size_t>(pd.bufdy);
    pd.buf1.assign(window, 0);
    pd.buf2.assign(window, 0);
    pd.bufx.assign(static_cast<std::size_t>(pd.bufdx), 0);
    pd.bufy.assign(static_cast<std::size_t>(pd.bufdy), 0);
    pd.columns.assign(static_cast<std::size_t>(std::max(pd.nposx, 1)), t_columnwindow{});
    pd.blocklist.assign(
        static_cast<std::size_t>(std::max(pd.nposx, 0)) * static_cast<std::size_t>(std::max(pd.nposy, 0)), t_block{});
    pd.secondcells.assign(pd.blocklist.size(), t_secondcell{});
  } catch (const std::bad_alloc&) {
    std::vector<std::uint8_t>().swap(pd.buf1);
    std::vector<std::uint8_t>().swap(pd.buf2);
    std::vector<int>().swap(pd.bufx);
    std::vector<int>().swap(pd.bufy);
    std::vector<t_columnwindow>().swap(pd.columns);
    std::vector<t_block>().swap(pd.blocklist);
    std::vector<t_secondcell>().swap(pd.secondcells);
    Reporterror("Low memory");
    pd.step = 0;
    return;
  }
  // A cell is 35 dot pitches: below 70, 105 and 140 pixels the dots are
  // smaller than 2, 3 and 4 pixels.
  if (pd.xstep < 70 || pd.ystep < 70)
    pd.maxdotsize = 1;
  else if (pd.xstep < 105 || pd.ystep < 105)
    pd.maxdotsize = 2;
  else if (pd.xstep < 140 || pd.ystep < 140)
    pd.maxdotsize = 3;
  else
    pd.maxdotsize = 4;
  pd.superblock = t_superblock{};
  pd.orientation = -1;
  pd.blindreads = pd.orientprobes = pd.nextorientprobe = 0;
  pd.ngood = pd.nbad = pd.nsuper = 0;
  pd.nrestored = 0;
  pd.posx = pd.posy = 0;
  // A grid without cells has nothing to decode; the page ends unlabelled.
  pd.step = pd.nposx > 0 && pd.nposy > 0 ? 7 : 8;
}

// What one cell gave: the block view shows the first cell with a result,
// superblocks and good blocks are kept, unreadable cells counted, the
// quality map coloured.
void Keepresult(t_procdata& pd, int posx, int posy, int result, const t_data& block) {
  const long long cells = static_cast<long long>(pd.nposx) * pd.nposy;
  if (result >= 0) {
    if (pd.ngood == 0 && pd.nbad == 0 && pd.nsuper == 0) Displayblockimage(&pd, posx, posy, result, &block);
    if (result <= 16 && block.addr == SUPERBLOCK_ADDR) {
      const int ngroup = pd.superblock.ngroup;
      pd.superblock = Unpacksuperblock(block);
      pd.superblock.ngroup = ngroup;
      pd.nsuper++;
      pd.nrestored += static_cast<std::uint32_t>(result);
    } else if (result <= 16) {
      if (static_cast<long long>(pd.ngood) < cells && static_cast<std::size_t>(pd.ngood) < pd.blocklist.size()) {
        t_block& b = pd.blocklist[static_cast<std::size_t>(pd.ngood)];
        b.addr = Blockoffset(block.addr);
        b.recsize = static_cast<std::uint32_t>(Groupsize(block.addr)) * DATA_BYTES;
        std::memcpy(b.data, block.data, DATA_BYTES);
        if (Groupsize(block.addr) != 0) pd.superblock.ngroup = Groupsize(block.addr);
        pd.ngood++;
        pd.nrestored += static_cast<std::uint32_t>(result);
      }
    } else {
      pd.nbad++;
    }
    Addblocktomap(posx, posy, result);
  }
}

// Progress of step 7, with the file's name once the page label was read.
void Showcellprogress(const t_procdata& pd) {
  char text[STATUS_BYTES];
  if (pd.superblock.addr != 0 && pd.superblock.name[0] != 0) {
    std::snprintf(text, sizeof text, "%.64s (page %i)", reinterpret_cast<const char*>(pd.superblock.name),
                  static_cast<int>(pd.superblock.page));
  } else {
    std::snprintf(text, sizeof text, "Processing image");
  }
  const long long cells = static_cast<long long>(pd.nposx) * pd.nposy;
  const long long done = static_cast<long long>(pd.nposx) * pd.posy + pd.posx;
  Message(text, static_cast<int>(done * 100 / cells));
}

// What the current cell gave is kept; then on to the next cell.
void Takecell(t_procdata& pd, int result, const t_data& block) {
  Keepresult(pd, pd.posx, pd.posy, result, block);
  if (++pd.posx >= pd.nposx) {
    pd.posx = 0;
    if (++pd.posy >= pd.nposy) pd.step = 8;
  }
}

// How long one step of step 7 may wait for cells read by the workers, so
// that the window and the control interface stay responsive.
constexpr auto CELL_STEP_TIME = std::chrono::milliseconds(15);

// The remaining cells go to the workers once the orientation is known (so
// they read as this thread would) and a first cell was shown; stand-in stages
// are driven on this thread.
bool Readinparallel(const t_procdata& pd) {
  return Decodestages().decodeblock == Decodeblock && Workerthreads() > 1 && pd.orientation >= 0 &&
         pd.ngood + pd.nsuper + pd.nbad > 0 && pd.nposx > 0 && pd.posy * pd.nposx + pd.posx + 1 < pd.nposx * pd.nposy;
}

// Step 7: one cell on this thread, or the cells the workers finished within
// a short wait, in cell order.
void Decodecell(t_procdata& pd) {
  Showcellprogress(pd);
  if (!Cellbatchactive(pd) && Readinparallel(pd)) Startcellbatch(pd, pd.posy * pd.nposx + pd.posx);
  if (Cellbatchactive(pd)) {
    const auto deadline = std::chrono::steady_clock::now() + CELL_STEP_TIME;
    t_cellread read;
    while (pd.step == 7 && std::chrono::steady_clock::now() < deadline && Takecellread(deadline, &read)) {
      if (read.start == lastgood) {
        lastgood = read.lastgood;
      } else {
        // Normal mode: the cell's reader started from another threshold
        // variant than the cells before it leave, so it is read again here,
        // as one thread would have read it.
        read.result = Decodeblock(pd, pd.posx, pd.posy, &read.block);
      }
      Takecell(pd, read.result, read.block);
    }
    return;
  }
  t_data block{};
  const int result = Decodestages().decodeblock(pd, pd.posx, pd.posy, &block);
  Takecell(pd, result, block);
}

// Step 8: the page's blocks go to the file slot of its superblock.
void Finishdecoding(t_procdata& pd) {
  pd.step = 0;
  // The second line: the cells that failed before the page's orientation
  // was known, read again now that it is.
  if (pd.orientation >= 0) {
    for (const t_latercell& c : Cellsforlater(pd)) {
      t_data block{};
      const int result = Decodestages().decodeblock(pd, c.x, c.y, &block);
      if (result < 0 || result > 16) continue;
      if (c.counted) pd.nbad--;
      Keepresult(pd, c.x, c.y, result, block);
    }
  }
  if (pd.superblock.addr == 0) {
    // The second line of reading: the whole page again, another way.
    if (Retrypage(pd)) return;
    Reporterror("Page label is not readable");
    return;
  }
  // The second line: the file's last block, with its address and zero end
  // known from the label.
  for (const t_latercell& c : Cellsfortail(pd)) {
    t_data block{};
    const int result = Decodestages().decodeblock(pd, c.x, c.y, &block);
    if (result < 0 || result > 16) continue;
    if (c.counted) pd.nbad--;
    Secondcells(pd)[static_cast<std::size_t>(c.y) * static_cast<std::size_t>(pd.nposx) + static_cast<std::size_t>(c.x)] = t_secondcell{};
    Keepresult(pd, c.x, c.y, result, block);
  }
  const t_decodestages& stages = Decodestages();
  const int slot = stages.startnextpage(pd.superblock);
  if (slot < 0) return;
  for (int i = 0; i < pd.ngood; i++) stages.addblock(pd.blocklist[static_cast<std::size_t>(i)], slot);
  // The second line: groups that lost two blocks or more, from their
  // failed reads.
  const std::vector<t_doubtfulread> doubtful = Doubtfulreads(pd);
  Repairpairs(slot, doubtful);
  Repairgroups(slot, doubtful);
  stages.finishpage(slot, pd.ngood + pd.nsuper, pd.nbad, pd.nrestored);
}

}  // namespace

void Nextdataprocessingstep(t_procdata& pd) {
  const t_decodestages& stages = Decodestages();
  switch (pd.step) {
    case STEP_READPAGE:
      // A page that has arrived is searched at once: its first step belongs
      // to the same turn, so that step 1 is only ever seen before a page.
      if (!Takereadpage(pd)) break;
      [[fallthrough]];
    case 1:
      Initqualitymap(0, 0);
      Displayblockimage(nullptr, 0, 0, 0, nullptr);
      pd.step = 2;
      break;
    case 2:
      Message("Searching for raster...", 0);
      stages.gridposition(pd);
      break;
    case 3:
      stages.gridintensity(pd);
      break;
    case 4:
      Message("Searching for grid lines...", 0);
      stages.xangle(pd);
      break;
    case 5:
      stages.yangle(pd);
      break;
    case 6:
      Prepareblocks(pd);
      break;
    case 7:
      Decodecell(pd);
      break;
    case 8:
      Finishdecoding(pd);
      break;
    default:
      return;
  }
  if (pd.step == 0) Updatebuttons();
}

}  // namespace gs
