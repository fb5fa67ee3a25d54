#pragma once
// Test helpers for the encoding job: a temporary folder, files made in code,
// running the job step by step, and a job brought by hand to where reading,
// compression and the data CRC leave it, so that page layout and rendering
// can be tested on their own.

#include <bzlib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/settings.h"
#include "codec/crc16.h"
#include "common/tempdir.h"
#include "encoder/geometry.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs::test {

inline constexpr std::uint64_t REFERENCE_TIME = 133500000000000000ull;  // 2024-01-17 21:20:00 UTC

inline void Writefile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> Randombytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

inline std::vector<std::uint8_t> Textbytes(std::size_t n) {
  static const char* words[] = {"paper ", "keeps ", "files ",   "as ",    "dots ",
                                "and ",   "the ",   "scanner ", "reads ", "them\n"};
  std::vector<std::uint8_t> v;
  v.reserve(n);
  std::mt19937 rng(7);
  while (v.size() < n) {
    for (const char* c = words[rng() % 10]; *c && v.size() < n; c++) v.push_back(static_cast<std::uint8_t>(*c));
  }
  return v;
}

/// Settings, page set-up and geometry state as a first run has them, with a
/// 300-ppi printer: the pages the tests model.
inline void Resetstate() {
  Defaultsettings();
  pagesetup = t_pagesetup{};
  resx = resy = 300;
  geommode = geomlen = geompack = geomapplied = geomskipped = 0;
}

struct t_jobinput {
  std::string name = "input.bin";  // the input's path as the job got it
  int compression = 0;             // bzip2 block size, 0 = stored as it is
  int redundancy = 5;
  int printborder = 0;
  std::uint32_t attributes = 0x20;
  std::uint64_t modified = REFERENCE_TIME;
};

/// Fills `pd` as steps 1..5 leave it for `file`, unencrypted, with bitmap
/// output to `outbmp`, and sets step 6.
inline void Preparejob(t_printdata& pd, std::span<const std::uint8_t> file, const t_jobinput& in,
                       const std::string& outbmp) {
  pd = t_printdata{};
  Copytext(pd.infile, sizeof pd.infile, in.name.c_str());
  Copytext(pd.outbmp, sizeof pd.outbmp, outbmp.c_str());
  pd.overwrite = 1;  // the tests write the same names over again
  pd.modified = in.modified;
  pd.attributes = in.attributes;
  pd.origsize = static_cast<std::uint32_t>(file.size());
  pd.readsize = pd.origsize;
  pd.bufsize = (pd.origsize + 15) / 16 * 16;
  pd.buf.assign(pd.bufsize, 0);
  pd.compression = in.compression;
  pd.redundancy = in.redundancy;
  pd.printborder = in.printborder;
  pd.datasize = pd.origsize;
  if (in.compression != 0) {
    unsigned int out = pd.bufsize;
    std::vector<char> src(file.begin(), file.end());
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(pd.buf.data()), &out, src.data(),
                                       static_cast<unsigned int>(src.size()), in.compression, 0, 0),
              BZ_OK);
    pd.datasize = out;
  } else {
    std::copy(file.begin(), file.end(), pd.buf.begin());
  }
  pd.alignedsize = (pd.datasize + 15) / 16 * 16;
  pd.bufcrc = Crc16(std::span<const std::uint8_t>(pd.buf).first(pd.alignedsize));
  pd.step = 6;
}

/// Runs steps 6 and 7 until the job leaves them (at most `maxsteps` turns).
inline void Runlayoutandpages(t_printdata& pd, int maxsteps = 100) {
  for (int i = 0; i < maxsteps && (pd.step == 6 || pd.step == 7); i++) {
    if (pd.step == 6) {
      Initializeprinting(pd);
    } else {
      Printnextpage(pd);
    }
  }
}

/// Reads the block in the cell at `column`, `row` of a page bitmap file back
/// from its dots, as a scanner with perfect alignment would see it.
inline t_data Readcell(const std::vector<std::uint8_t>& file, const t_printdata& pd, int column, int row) {
  const int width = pd.width;
  const auto height = static_cast<int>((file.size() - BMP_HEADER_BYTES) / static_cast<std::size_t>(width));
  t_dotrows dots{};
  for (int i = 0; i < BLOCK_DOTS; i++) {
    for (int b = 0; b < BLOCK_DOTS; b++) {
      const int x = pd.gridborder + pd.dx * (CELL_DOTS * column + 2 + b);
      const int y = pd.gridborder + pd.dy * (CELL_DOTS * row + 2 + i);
      const std::size_t at = BMP_HEADER_BYTES + static_cast<std::size_t>(height - 1 - y) * width + x;
      if (file.at(at) == pd.dotcolor) dots[i] |= 1u << b;
    }
  }
  return Dotstoblock(dots);
}

/// Steps the job until it is idle or reaches `until`; counts the visits of
/// each step. Bounded, so that a job that never ends fails the test instead
/// of hanging it.
struct t_run {
  int steps[9] = {};
  bool bounded = true;
};
inline t_run Runjob(t_printdata& pd, int until) {
  t_run r;
  for (int i = 0; i < 100000; i++) {
    if (pd.step == 0 || pd.step >= until) return r;
    r.steps[pd.step]++;
    Nextdataprintingstep(pd);
  }
  r.bounded = false;
  return r;
}

/// Output of a shell command, and its exit status.
struct t_command {
  int status = -1;
  std::string out;
};
inline t_command Runcommand(const std::string& cmd) {
  t_command r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string Hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; i++) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

}  // namespace gs::test
