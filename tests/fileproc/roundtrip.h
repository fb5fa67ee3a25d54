#pragma once
// One round trip through the real CLI: encode a file, decode its pages in a
// chosen order, compare the restored file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "clirun.h"
#include "slotfixture.h"

namespace gs::test {

enum class Order { given, reverse, shuffled, firsttwice };

struct t_roundtrip {
  const char* what;
  std::size_t size;  // random bytes; 0 = a compressible text
  const char* encodeoptions;
  bool encrypt;
  Order order;
  const char* decodeoptions;
};

inline std::vector<std::uint8_t> Text() {
  std::string t;
  for (int i = 0; t.size() < 120000; i++)
    t += "Line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog.\n";
  return {t.begin(), t.end()};
}

/// Encodes a file made for `c` with the real CLI, decodes its pages in the
/// case's order into a fresh folder and compares.
inline void Roundtrip(const t_roundtrip& c) {
  Tempdir dir;
  const std::filesystem::path in = dir.Path() / "input.dat";
  const auto content = c.size != 0 ? Randombytes(c.size, static_cast<unsigned>(c.size)) : Text();
  Writefile(in, content);
  std::filesystem::create_directory(dir.Path() / "pages");
  std::filesystem::create_directory(dir.Path() / "out");
  std::string pw;
  if (c.encrypt) {
    Writefile(dir.Path() / "pw", std::vector<std::uint8_t>{'s', '3', 'c', 'r', 'e', 't', '\n'});
    pw = " --password-file " + Quote(dir.Path() / "pw");
  }
  const t_clirun enc = Runcli("encode " + Quote(in) + " -o " + Quote(dir.Path() / "pages" / "p.bmp") + " " +
                              c.encodeoptions + (c.encrypt ? " --encrypt" : "") + pw);
  ASSERT_EQ(enc.code, 0) << c.what;
  std::vector<std::string> pages = Lines(enc.out);
  ASSERT_FALSE(pages.empty()) << c.what;
  switch (c.order) {
    case Order::given:
      break;
    case Order::reverse:
      std::reverse(pages.begin(), pages.end());
      break;
    case Order::shuffled:
      std::shuffle(pages.begin(), pages.end(), std::mt19937(3));
      break;
    case Order::firsttwice:
      pages.insert(pages.begin() + 1, pages.front());
      break;
  }
  std::string args = "decode";
  for (const auto& p : pages) args += " " + Quote(p);
  const t_clirun dec = Runcli(args + " -o " + Quote(dir.Path() / "out") + " " + c.decodeoptions + pw);
  EXPECT_EQ(dec.code, 0) << c.what << "\n" << dec.out;
  EXPECT_EQ(Lines(dec.out).size(), pages.size()) << c.what << "\n" << dec.out;
  const std::filesystem::path restored = dir.Path() / "out" / "input.dat";
  EXPECT_TRUE(Readfile(restored) == content) << c.what << " (" << pages.size() << " pages)";
  struct stat a {
  }, b{};
  ASSERT_EQ(::stat(in.c_str(), &a), 0);
  ASSERT_EQ(::stat(restored.c_str(), &b), 0) << c.what;
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << c.what;
}

}  // namespace gs::test
