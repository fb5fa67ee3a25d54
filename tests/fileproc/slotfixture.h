#pragma once
// Test fixtures for the file slots: data streams, superblocks and the block
// lists a decoder would hand over for one page, built in code.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/shellhooks.h"
#include "base/status.h"
#include "codec/block.h"
#include "common/tempdir.h"
#include "fileproc/fileproc.h"

namespace gs::test {

inline std::vector<std::uint8_t> Randombytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

/// A superblock for a stream of `datasize` bytes.
inline t_superblock Superblock(const char* name, std::uint32_t datasize, std::uint32_t pagesize, std::uint32_t origsize,
                               int mode = 0, int page = 1, int ngroup = 0) {
  t_superblock sb{};
  sb.addr = SUPERBLOCK_ADDR;
  sb.datasize = datasize;
  sb.pagesize = pagesize;
  sb.origsize = origsize;
  sb.mode = mode;
  sb.page = static_cast<std::uint16_t>(page);
  sb.modified = 133500000000000000ULL;
  sb.attributes = 0x20;
  Setsuperblockname(sb, name);
  sb.ngroup = ngroup;
  return sb;
}

/// The 90 stream bytes of data block `i` (zero past the end).
inline std::vector<std::uint8_t> Blockdata(const std::vector<std::uint8_t>& stream, std::size_t i) {
  std::vector<std::uint8_t> d(DATA_BYTES, 0);
  for (std::size_t j = 0; j < DATA_BYTES; j++)
    if (i * DATA_BYTES + j < stream.size()) d[j] = stream[i * DATA_BYTES + j];
  return d;
}

inline t_block Datablock(const std::vector<std::uint8_t>& stream, std::size_t i) {
  t_block b{};
  b.addr = static_cast<std::uint32_t>(i * DATA_BYTES);
  const auto d = Blockdata(stream, i);
  std::memcpy(b.data, d.data(), DATA_BYTES);
  return b;
}

inline t_block Recoveryblock(const std::vector<std::uint8_t>& stream, std::size_t first, int r) {
  t_block b{};
  b.addr = static_cast<std::uint32_t>(first * DATA_BYTES);
  b.recsize = static_cast<std::uint32_t>(r) * DATA_BYTES;
  std::memset(b.data, 0xFF, DATA_BYTES);
  for (std::size_t i = first; i < first + static_cast<std::size_t>(r); i++) {
    const auto d = Blockdata(stream, i);
    for (std::size_t j = 0; j < DATA_BYTES; j++) b.data[j] ^= d[j];
  }
  return b;
}

/// The blocks of `page` as an encoder lays them out: every group of `r` data
/// blocks (drawn past the end of the stream too) and its recovery block,
/// leaving out the data positions in `lost` (and all recovery blocks when
/// `norecovery`).
inline std::vector<t_block> Pageblocks(const std::vector<std::uint8_t>& stream, std::uint32_t pagesize, int r, int page,
                                       const std::set<std::size_t>& lost = {}, bool norecovery = false) {
  std::vector<t_block> out;
  const std::size_t perpage = pagesize / DATA_BYTES;
  const std::size_t nblock = (stream.size() + DATA_BYTES - 1) / DATA_BYTES;
  const std::size_t first = static_cast<std::size_t>(page - 1) * perpage;
  const std::size_t last = std::min(first + perpage, (nblock + r - 1) / r * r);
  for (std::size_t g = first; g < last; g += static_cast<std::size_t>(r)) {
    for (std::size_t i = g; i < g + static_cast<std::size_t>(r); i++)
      if (lost.count(i) == 0) out.push_back(Datablock(stream, i));
    if (!norecovery) out.push_back(Recoveryblock(stream, g, r));
  }
  return out;
}

/// Files one page the way the decoder does; returns the slot or -1.
inline int Filepage(const t_superblock& sb, const std::vector<t_block>& blocks, int nbad = 0) {
  const int slot = Startnextpage(sb);
  if (slot < 0) return slot;
  for (const auto& b : blocks) Addblock(b, slot);
  Finishpage(slot, static_cast<int>(blocks.size()) + 1, nbad, 0);
  return slot;
}

inline std::string Laststatus() { return Getlaststatus().text; }

inline std::vector<std::uint8_t> Slotstream(const t_fproc& fp, std::size_t n) {
  return std::vector<std::uint8_t>(fp.data.begin(), fp.data.begin() + static_cast<std::ptrdiff_t>(n));
}

/// Empties the slots and resets the globals and hooks the slots touch.
class Slotstest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Shellhooks() = t_shellhooks{};  // first: a test's hooks may point at its locals
    for (int i = 0; i < NFILE; i++) Closefproc(i);
    Defaultsettings();
    autosave = 0;
    gs_auto_outfile[0] = '\0';
    gs_auto_pw_set = 0;
    gs_auto_pw[0] = '\0';
    Clearlaststatus();
  }
};

}  // namespace gs::test
