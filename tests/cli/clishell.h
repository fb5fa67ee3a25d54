#pragma once
// Running glyphsafe-cli in a shell, with real pipes, from a folder of the
// test's own: exit status, standard output and standard error apart.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/tempdir.h"

namespace gs::test {

struct t_shellrun {
  int status = -1;
  std::string out, err;
};

/// Runs the bash command `script` in `dir`, with $CLI naming the CLI and
/// standard input from /dev/null unless the script pipes something in.
inline t_shellrun Shell(const Tempdir& dir, const std::string& script) {
  const std::string errfile = dir.File(".stderr");
  const std::string cmd = "cd '" + dir.Path().string() + "' && CLI='" + GS_CLI + "' bash -c '" + script +
                          "' </dev/null 2>'" + errfile + "'";
  t_shellrun r;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  const auto err = Readfile(errfile);
  r.err.assign(err.begin(), err.end());
  std::filesystem::remove(errfile);
  return r;
}

inline void Putfile(const std::filesystem::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

inline std::string Filetext(const std::filesystem::path& path) {
  const auto bytes = Readfile(path);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Randomtext(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

/// The names in `folder`, sorted, hidden ones included.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(folder)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace gs::test
