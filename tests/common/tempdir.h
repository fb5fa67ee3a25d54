#pragma once
// Test helpers shared by the subsystems' fixtures: a temporary folder and
// whole-file reading.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace gs::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class Tempdir {
 public:
  Tempdir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gs-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Tempdir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Tempdir(const Tempdir&) = delete;
  Tempdir& operator=(const Tempdir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The whole content of a file (empty when it cannot be read).
inline std::vector<std::uint8_t> Readfile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace gs::test
