/*
 * Gives tests a self-deleting folder, repeatable input data and bounded job runs, and lets them
 * call outside programs and compare bytes as hex text. Typically a test writes its input into a
 * Tempdir, steps a t_printdata with Runjob and reads the result back. jobfixture.h defines several
 * of the same names in gs::test, so a source file can include only one of the two headers.
 */
#pragma once
// Test helpers: a temporary folder, files made in code, running the job.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "encoder/printdata.h"

namespace gs::test {

class Tempdir {
 public:
  Tempdir() {
    // mkdtemp overwrites the six X characters in place, so the path has to be a writable string.
    std::string t = (std::filesystem::temp_directory_path() / "gs-test-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~Tempdir() {
    // With an error code remove_all does not throw on a failed removal, which in a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the same folder a second time, while the other object still used it.
  Tempdir(const Tempdir&) = delete;
  Tempdir& operator=(const Tempdir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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
    // The size check inside the word cuts the last one short, so the result has exactly n bytes:
    // for n = 3, three letters of one word.
    for (const char* c = words[rng() % 10]; *c && v.size() < n; c++) v.push_back(static_cast<std::uint8_t>(*c));
  }
  return v;
}

inline void Writefile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> Readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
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
    // The step `until` itself is not run: 6 runs steps 1 to 5 and leaves the job at 6.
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
  // A command ended by a signal has no exit status and is reported as -1.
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
