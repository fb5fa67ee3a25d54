#pragma once
// A small tmpfs of its own for tests that need a real full disk. Mounting
// needs root (as in CI); elsewhere the test is skipped with the reason.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace gs::test {

class Smalltmpfs {
 public:
  /// Mounts a tmpfs of `bytes` on `dir` (created when missing).
  Smalltmpfs(const std::filesystem::path& dir, std::size_t bytes) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      reason_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "): needs root";
    }
  }
  ~Smalltmpfs() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Smalltmpfs(const Smalltmpfs&) = delete;
  Smalltmpfs& operator=(const Smalltmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const std::filesystem::path& Path() const { return dir_; }

  /// Fills the file system to the last byte with the file `name`.
  void Fill(const std::string& name = "filler") const {
    std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    if (f == nullptr) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::vector<char> chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
    }
    while (std::fwrite(chunk.data(), 1, 1, f) == 1) {
    }
    std::fclose(f);
  }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace gs::test
