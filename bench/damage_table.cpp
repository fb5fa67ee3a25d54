// The damage table: for every row of the damage simulator at 300 and 600
// ppi, whether the file came back, the good, unreadable and rebuilt blocks and
// the decoding time per page. Accepted blocks that differ from the printed
// ones are counted too (they must stay 0).
//
//   damage_table [--fast] [--keep DIR] [--only NAME] [--phone] [CONVERT]
//
// --keep leaves the pages and scans in DIR; --only runs one row. --phone
// prints the phone table instead: a whole A4 sheet printed at 600 ppi with
// several dot rasters and sizes, photographed at 12 megapixels.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include <stdlib.h>

#include "damagesim.h"

namespace {

// A phone held over a whole A4 sheet: 330 pixels per inch over it,
// perspective of up to 3%, slight barrel distortion, light falling to 60%
// towards a corner, 1 pixel of blur, sensor noise, JPEG 85.
#define GS_PHONE_PHOTO                                                                                      \
  "-virtual-pixel background -background gray40 "                                                          \
  "-distort Perspective '0,0 90,60  3000,0 2930,0  0,4000 30,3900  3000,4000 3000,3880' "                   \
  "-distort Barrel '0 0 0.015 0.985' "                                                                     \
  "\\( +clone -sparse-color Barycentric '0,0 white 3000,4000 gray60' \\) -compose multiply -composite "     \
  "-gaussian-blur 0x1 -seed 3 -attenuate 0.25 +noise Gaussian"

std::span<const gs::test::t_phonepage> Phonepages() {
  static const gs::test::t_phonepage pages[] = {
      {"phone_300_100_70", 300, 100, 70, 330, GS_PHONE_PHOTO, 85},
      {"phone_300_150_70", 300, 150, 70, 330, GS_PHONE_PHOTO, 85},
      {"phone_600_100_70", 600, 100, 70, 330, GS_PHONE_PHOTO, 85},
      {"phone_600_120_70", 600, 120, 70, 330, GS_PHONE_PHOTO, 85},
      {"phone_600_120_100", 600, 120, 100, 330, GS_PHONE_PHOTO, 85},
      {"phone_600_150_70", 600, 150, 70, 330, GS_PHONE_PHOTO, 85},
      {"phone_600_150_100", 600, 150, 100, 330, GS_PHONE_PHOTO, 85},
  };
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  bool fast = false, phone = false;
  std::string convert = "convert", keep, only;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--fast") == 0)
      fast = true;
    else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
      keep = argv[++i];
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
      only = argv[++i];
    else if (std::strcmp(argv[i], "--phone") == 0)
      phone = true;
    else
      convert = argv[i];
  }
  std::string dir = keep.empty() ? (std::filesystem::temp_directory_path() / "gs-damage-XXXXXX").string() : keep;
  if (keep.empty() ? ::mkdtemp(dir.data()) == nullptr : !std::filesystem::create_directories(dir) && !std::filesystem::is_directory(dir)) return 1;
  if (phone) {
    std::printf("%-18s %4s %4s %4s %8s %6s %5s %9s %6s %8s %9s\n", "photo", "ppi", "dpi", "dot%", "restored", "good",
                "bad", "recovered", "wrong", "KB/page", "ms/page");
    for (const gs::test::t_phonepage& p : Phonepages()) {
      if (!only.empty() && only != p.name) continue;
      const gs::test::t_damageresult r = gs::test::Runphone(p, dir, convert, !fast);
      if (!r.error.empty()) std::fprintf(stderr, "%s: %s\n", p.name, r.error.c_str());
      std::printf("%-18s %4d %4d %4d %8s %6d %5d %9d %6d %8.1f %9.0f\n", p.name, p.ppi, p.dpi, p.dotpercent,
                  r.restored ? "yes" : "no", r.good, r.bad, r.recovered, r.wrong, r.capacity / 1024.0, r.mspage);
      std::fflush(stdout);
    }
  }
  if (!phone)
  std::printf("%-18s %4s %8s %6s %5s %9s %6s %9s\n", "damage", "ppi", "restored", "good", "bad", "recovered",
              "wrong", "ms/page");
  for (const gs::test::t_damage& d : gs::test::Damagetable()) {
    if (phone || (!only.empty() && only != d.name)) continue;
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
