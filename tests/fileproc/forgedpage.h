#pragma once
// Pages made by the real encoder with a label changed just before drawing:
// what a stranger's page may claim.

#include <filesystem>
#include <functional>

#include "base/settings.h"
#include "codec/block.h"
#include "encoder/pagesetup.h"
#include "encoder/printdata.h"

namespace gs::test {

// Encodes `input` into `page` with the real encoder, letting `forge` change
// the label just before the page is drawn.
inline void Encodeforged(const std::filesystem::path& input, const std::filesystem::path& page,
                         const std::function<void(t_superblock&)>& forge) {
  Defaultsettings();
  compression = 0;
  pagesetup = t_pagesetup{};
  resx = resy = 0;
  Initializeprintsettings();
  Printfile(input.c_str(), page.c_str());
  while (printdata.step != 0) {
    if (printdata.step == 7) {
      t_superblock sb = Unpacksuperblock(printdata.superblock);
      forge(sb);
      Packsuperblock(sb, printdata.superblock);
    }
    Nextdataprintingstep(printdata);
  }
  Defaultsettings();
}

}  // namespace gs::test
