// Decoding the written pages again and comparing the result.

#include "app/verifywritten.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/fileio.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/uniquefd.h"
#include "decoder/bitmapinput.h"
#include "decoder/procdata.h"
#include "decoder/scanpages.h"
#include "fileproc/recovery.h"
#include "fileproc/fileproc.h"
#include "fileproc/saverestored.h"

namespace gs {
namespace {

bool Readwhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  Uniquefd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  return Readfull(fd.Get(), bytes) == bytes.size();
}

std::string Lasttext(const char* otherwise) {
  const std::string text = Getlaststatus().text;
  return text.empty() ? otherwise : text;
}

t_verifyresult Compareslots(const std::string& original) {
  int slot = -1;
  for (int i = 0; i < NFILE; i++) {
    if (fproc[i].busy == 0) continue;
    // Recovery pages are held for their file; they must read back whole.
    if (Isrecoveryslot(i)) {
      if (fproc[i].ndata != fproc[i].nblock) return {false, "the recovery pages cannot be read back whole"};
      continue;
    }
    if (slot >= 0) return {false, "the pages hold more than one file"};
    slot = i;
  }
  if (slot < 0) return {false, "no page could be read"};
  const t_fproc& fp = fproc[slot];
  if (fp.ndata != fp.nblock) {
    return {false, std::to_string(fp.nblock - fp.ndata) + " of " + std::to_string(fp.nblock) +
                       " blocks cannot be read or restored"};
  }
  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> content;
  Clearlaststatus();
  if (Restoredcontent(slot, 0, unpacked, content) != 0) return {false, Lasttext("the file cannot be restored")};
  std::vector<std::uint8_t> expected;
  if (!Readwhole(original, expected)) return {false, "cannot read the original file again"};
  if (!std::equal(content.begin(), content.end(), expected.begin(), expected.end())) {
    return {false, "the restored file differs from the original"};
  }
  return {true, {}};
}

}  // namespace

t_verifyresult Verifywritten(std::span<const std::string> files, const std::string& original) {
  if (procdata.step != 0) return {false, "the decoder is busy"};
  for (const t_fproc& fp : fproc) {
    if (fp.busy != 0) return {false, "files are being restored; save or discard them first"};
  }
  if (files.empty()) return {false, "nothing was written"};

  const int keptautosave = autosave;
  autosave = 0;
  t_verifyresult result;
  for (std::size_t i = 0; i < files.size() && result.reason.empty();) {
    // Every page of a multi-page file follows its first one.
    const bool pending = Scanpagespending();
    Clearlaststatus();
    if ((pending ? Decodenextscanpage() : Decodebitmap(files[i].c_str())) != 0) {
      result = {false, files[i] + ": " + Lasttext("cannot be read")};
      Dropscanpages();
      break;
    }
    while (procdata.step != 0) Nextdataprocessingstep(procdata);
    if (!Scanpagespending()) i++;
  }
  if (result.reason.empty()) result = Compareslots(original);
  autosave = keptautosave;
  for (int i = 0; i < NFILE; i++) Closefproc(i);
  return result;
}

}  // namespace gs
