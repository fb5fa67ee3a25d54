#pragma once
// Scans in the common image formats for the tests: real pages made with
// ImageMagick (and Ghostscript for PDF) once per build, and files built to
// declare, hold or draw what they should not.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/workerpool.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanpages.h"
#include "tests/decoder/bmpfixture.h"

namespace gs::test {

inline const std::string reference = GS_REFERENCE_DIR;

// Runs `script` in `dir` with the tools and the reference pages at hand.
inline bool Make(const std::string& dir, const std::string& script) {
  return Run("cd '" + dir + "' && MAGICK_THREAD_LIMIT=1 REF='" + reference + "' MAKEPDF='" + GS_SOURCE_DIR +
             "/tests/decoder/makepdf' bash -c '" + script + "' >/dev/null 2>&1");
}

// Real pages of every format, made once for the tests below.
class Scanfiles : public ::testing::Test {
 protected:
  // Made on first use and kept in the build tree, so that the tests, each in
  // a process of its own, share one making.
  static void SetUpTestSuite() {
    const std::string script =
        "convert $REF/small.bmp page.png && convert $REF/small.bmp -quality 90 page.jpg && "
                "convert $REF/small.bmp -compress LZW page.tif && convert $REF/small.bmp page.pgm && "
                "convert $REF/small.bmp -compress none page.ppm && $MAKEPDF page.pdf 300 $REF/small.bmp && "
                "convert $REF/small.bmp $REF/small.bmp -compress Group4 -monochrome pages.tif && "
                "convert $REF/small.bmp -compress LZW -define tiff:rows-per-strip=7 strips.tif";
    files = std::string(GS_BINARY_DIR) + "/scanformats-" + std::to_string(std::hash<std::string>{}(script) % 1000000);
    made = std::filesystem::is_directory(files);
    if (made) return;
    // Made under a private name and renamed into place.
    const std::string work = files + "." + std::to_string(::getpid());
    std::filesystem::create_directories(work);
    made = Make(work, script);
    std::error_code ec;
    if (made) std::filesystem::rename(work, files, ec);
    std::filesystem::remove_all(work, ec);
    made = made && std::filesystem::is_directory(files);
  }

 public:
  static std::string File(const std::string& name) { return files + "/" + name; }
  static std::vector<std::uint8_t> Page(const std::string& name) { return Readfile(files + "/" + name); }

 protected:
  void SetUp() override {
    ASSERT_TRUE(made);
    Freeprocdata(procdata);
    procdata = t_procdata{};
    Clearlaststatus();
  }
  void TearDown() override {
    Dropscanpages();
    Freeprocdata(procdata);
    procdata = t_procdata{};
  }
  // Writes `bytes` as `name` and decodes it.
  int Decode(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    Writefile(dir.File(name), bytes);
    return Decodebitmap(dir.File(name).c_str());
  }

  static inline std::string files;
  static inline bool made = false;
  Tempdir dir;
};

inline std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

inline void Putbig32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The PNG with other dimensions in its header (CRC mended).
inline std::vector<std::uint8_t> Pngsized(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
  Putbig32(png, 16, w);
  Putbig32(png, 20, h);
  Putbig32(png, 29, Crc32(png.data() + 12, 17));
  return png;
}

// The JPEG with other dimensions in its frame header.
inline std::vector<std::uint8_t> Jpegsized(std::vector<std::uint8_t> jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); i++) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
      break;
    }
  }
  return jpeg;
}

// A little-endian TIFF of one 8-bit grey strip of `w` x `h` pixels that holds
// `have` bytes of it.
inline std::vector<std::uint8_t> Tiffdeclaring(std::uint32_t w, std::uint32_t h, std::uint32_t have, std::uint32_t bits = 8,
                                        std::uint32_t photometric = 1, std::uint8_t fill = 0x80) {
  std::vector<std::uint8_t> t{'I', 'I', 42, 0};
  Put(t, 8, 4);
  const std::uint32_t data = 8 + 2 + 8 * 12 + 4;
  const std::uint32_t entries[][3] = {{256, 4, w},           {257, 4, h},    {258, 3, bits}, {259, 3, 1},
                                      {262, 3, photometric}, {273, 4, data}, {278, 4, h},    {279, 4, (w * bits + 7) / 8 * h}};
  Put(t, 8, 2);
  for (const auto& e : entries) {
    Put(t, e[0], 2);
    Put(t, e[1], 2);
    Put(t, 1, 4);
    Put(t, e[2], 4);
  }
  Put(t, 0, 4);
  t.resize(t.size() + have, fill);
  return t;
}

// LZW codes packed most significant bit first, each as wide as a TIFF
// decoder reads it: 9 bits after a Clear (256), one more once the table
// reaches 511, 1023 and 2047 codes.
inline std::vector<std::uint8_t> Lzwpacked(const std::vector<unsigned>& codes) {
  std::vector<std::uint8_t> out;
  std::uint32_t pending = 0;
  unsigned have = 0, width = 9, next = 258;
  bool cleared = true;  // no string since the Clear: no code is defined
  for (const unsigned code : codes) {
    pending = pending << width | code;
    have += width;
    for (; have >= 8; have -= 8) out.push_back(static_cast<std::uint8_t>(pending >> (have - 8)));
    pending &= (1u << have) - 1;
    if (code == 256) {
      width = 9, next = 258, cleared = true;
      continue;
    }
    if (!cleared && ++next == (1u << width) - 1 && width < 12) width++;
    cleared = false;
  }
  if (have > 0) out.push_back(static_cast<std::uint8_t>(pending << (8 - have)));
  return out;
}

// A TIFF of one 8-bit grey LZW strip of `w` x `h` pixels, `strip` its bytes.
inline std::vector<std::uint8_t> Tifflzw(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& strip) {
  std::vector<std::uint8_t> t = Tiffdeclaring(w, h, 0);
  // The values of the third and the eighth entry.
  constexpr std::size_t compression = 10 + 3 * 12 + 8, bytecount = 10 + 7 * 12 + 8;
  t[compression] = 5;
  for (std::size_t i = 0; i < 4; i++) t[bytecount + i] = static_cast<std::uint8_t>(strip.size() >> (8 * i));
  t.insert(t.end(), strip.begin(), strip.end());
  return t;
}

// Resident kilobytes of this process now.
inline long Residentkb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") return in >> value ? value : 0;
  }
  return 0;
}

// The peak resident kilobytes of a child that decodes `path` (C libraries'
// allocations count too), -1 when it cannot be measured.
inline long Decodepeakkb(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    Setworkerthreads(1);  // the workers of this process are not in the child
    Decodebitmap(path.c_str());
    ::_exit(0);
  }
  rusage use{};
  int status = 0;
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid) return -1;
  return use.ru_maxrss;
}

// A one-page PDF of `size` x `size` points drawn by `content`, with `picture`
// (a grey image object) as /Im0 when it is not empty.
inline std::vector<std::uint8_t> Pdfpage(int size, const std::string& content, const std::string& picture) {
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size) + " " + std::to_string(size) +
          "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      picture.empty() ? std::string("null") : picture};
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); i++) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer << /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {pdf.begin(), pdf.end()};
}

// A PDF page of 200 points covered by a grey picture of `w` x `h` pixels, of
// which the file holds 16 bytes.
inline std::vector<std::uint8_t> Pdfpicture(int w, int h) {
  return Pdfpage(200, "q 200 0 0 200 0 0 cm /Im0 Do Q",
                 "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                     " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 16 >>\nstream\n" +
                     std::string(16, '\x80') + "\nendstream");
}

inline std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> b, double share) {
  b.resize(static_cast<std::size_t>(static_cast<double>(b.size()) * share));
  return b;
}

struct t_hostile {
  const char* what;
  std::vector<std::uint8_t> (*bytes)();
  const char* name;
  const char* message;
};
inline void PrintTo(const t_hostile& c, std::ostream* os) { *os << c.what; }

}  // namespace gs::test
