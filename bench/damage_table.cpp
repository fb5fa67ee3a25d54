// The damage table: for every row of the damage simulator at 300 and 600
// ppi, whether the file came back, the good, unreadable and rebuilt blocks and
// the decoding time per page. Accepted blocks that differ from the printed
// ones are counted too (they must stay 0).
//
//   damage_table [--fast] [--keep DIR] [--only NAME] [CONVERT]
//
// --keep leaves the pages and scans in DIR; --only runs one row.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <stdlib.h>

#include "damagesim.h"

int main(int argc, char** argv) {
  bool fast = false;
  std::string convert = "convert", keep, only;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--fast") == 0)
      fast = true;
    else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
      keep = argv[++i];
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      only = argv[++i];
    else
      convert = argv[i];
  }
  std::string dir = keep.empty() ? (std::filesystem::temp_directory_path() / "gs-damage-XXXXXX").string() : keep;
  if (keep.empty() ? ::mkdtemp(dir.data()) == nullptr : !std::filesystem::create_directories(dir) && !std::filesystem::is_directory(dir)) return 1;
  std::printf("%-18s %4s %8s %6s %5s %9s %6s %9s\n", "damage", "ppi", "restored", "good", "bad", "recovered",
              "wrong", "ms/page");
  for (const gs::test::t_damage& d : gs::test::Damagetable()) {
    if (!only.empty() && only != d.name) continue;
    for (int ppi : {300, 600}) {
      const gs::test::t_damageresult r = gs::test::Rundamage(d, ppi, dir, convert, !fast);
      if (!r.error.empty()) std::fprintf(stderr, "%s: %s\n", d.name, r.error.c_str());
      std::printf("%-18s %4d %8s %6d %5d %9d %6d %9.0f\n", d.name, ppi, r.restored ? "yes" : "no", r.good, r.bad,
                  r.recovered, r.wrong, r.mspage);
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  if (keep.empty()) std::filesystem::remove_all(dir, ec);
  return 0;
}
