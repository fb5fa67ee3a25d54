#pragma once
// Bitmap files and packed DIBs built byte by byte, for the reader's tests.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace gs::test {

struct t_bmplayout {
  int width = 128;
  int height = 128;
  int bitcount = 8;
  std::uint32_t clrused = 0;
  std::uint32_t compression = 0;
  std::uint16_t planes = 1;
  std::uint32_t hdrsize = 40;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB entries, written as B, G, R, 0
  // Bytes of pixel (x, y), y = 0 the first row stored: one for 8 bits, B G R for
  // 24. Without one every pixel is 0.
  std::function<std::vector<std::uint8_t>(int x, int y)> pixel;
};

inline void Put(std::vector<std::uint8_t>& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// A packed DIB: header, colour table, pixel rows padded to 4 bytes.
inline std::vector<std::uint8_t> Makedib(const t_bmplayout& s) {
  std::vector<std::uint8_t> b;
  int bytes = s.bitcount / 8;
  long long stride = (static_cast<long long>(s.width) * bytes + 3) / 4 * 4;
  long long rows = s.height < 0 ? -static_cast<long long>(s.height) : s.height;
  Put(b, s.hdrsize, 4);
  Put(b, static_cast<std::uint32_t>(s.width), 4);
  Put(b, static_cast<std::uint32_t>(s.height), 4);
  Put(b, s.planes, 2);
  Put(b, static_cast<std::uint32_t>(s.bitcount), 2);
  Put(b, s.compression, 4);
  Put(b, static_cast<std::uint64_t>(stride * rows), 4);
  Put(b, 11811, 4);
  Put(b, 11811, 4);
  Put(b, s.clrused, 4);
  Put(b, 0, 4);
  for (std::uint32_t c : s.palette) Put(b, c, 4);
  if (s.bitcount == 8 && s.palette.empty() && s.clrused == 0) {
    for (int i = 0; i < 256; i++) Put(b, static_cast<std::uint32_t>(i * 0x010101), 4);
  }
  if (!s.pixel) {
    b.resize(b.size() + static_cast<std::size_t>(stride * rows), 0);
    return b;
  }
  for (long long y = 0; y < rows; y++) {
    std::size_t start = b.size();
    for (int x = 0; x < s.width; x++) {
      std::vector<std::uint8_t> p = s.pixel(x, static_cast<int>(y));
      p.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 1), 0);
      b.insert(b.end(), p.begin(), p.end());
    }
    b.resize(start + static_cast<std::size_t>(stride), 0);
  }
  return b;
}

/// A bitmap file: the 14-byte file header before the DIB.
inline std::vector<std::uint8_t> Makebmpfile(const t_bmplayout& s) {
  std::vector<std::uint8_t> dib = Makedib(s);
  std::uint64_t table = s.palette.size();
  if (s.bitcount == 8 && s.palette.empty() && s.clrused == 0) table = 256;
  std::vector<std::uint8_t> f{'B', 'M'};
  Put(f, 14 + dib.size(), 4);
  Put(f, 0, 4);
  Put(f, 14 + s.hdrsize + 4 * table, 4);
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

/// A fresh folder under the system's temporary folder, removed at the end.
class Tempdir {
 public:
  Tempdir() {
    std::string templ = (std::filesystem::temp_directory_path() / "gs-decframe-XXXXXX").string();
    path_ = ::mkdtemp(templ.data()) != nullptr ? templ : std::string();
  }
  ~Tempdir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  Tempdir(const Tempdir&) = delete;
  Tempdir& operator=(const Tempdir&) = delete;
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

inline void Writefile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> Readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs a shell command; true when it exits 0.
inline bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace gs::test
