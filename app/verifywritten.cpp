// Decoding the written pages again and comparing the result.

#include "app/verifywritten.h"

#include "app/jobrunner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/fileio.h"
#include "base/settings.h"
#include "base/status.h"
#include "base/uniquefd.h"
#include "decoder/procdata.h"
#include "fileproc/fileproc.h"
#include "fileproc/recovery.h"
#include "fileproc/saverestored.h"

namespace gs {
namespace {

// Only a regular file passes, since its st_size tells how many bytes to expect; a file that
// shrinks before it is read gives a short count and false.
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

// Wants exactly one busy slot that does not hold recovery pages, with all its blocks present,
// before it restores anything; each early return says why the check failed.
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
  // With nblock 40 and ndata 37 the reason reads "3 of 40 blocks cannot be read or restored".
  if (fp.ndata != fp.nblock) {
    return {false, std::to_string(fp.nblock - fp.ndata) + " of " + std::to_string(fp.nblock) +
                       " blocks cannot be read or restored"};
  }
  std::vector<std::uint8_t> unpacked;
  std::span<const std::uint8_t> content;
  // Drops texts left from decoding, so that Lasttext gives only what Restoredcontent reported, or
  // the fallback when it said nothing.
  Clearlaststatus();
  if (Restoredcontent(slot, 0, unpacked, content) != 0) return {false, Lasttext("the file cannot be restored")};
  std::vector<std::uint8_t> expected;
  if (!Readwhole(original, expected)) return {false, "cannot read the original file again"};
  // With both ends given, std::equal also compares the lengths, so a restored file that is only
  // the beginning of the original fails.
  if (!std::equal(content.begin(), content.end(), expected.begin(), expected.end())) {
    return {false, "the restored file differs from the original"};
  }
  return {true, {}};
}

}  // namespace

t_verifyresult Verifywritten(std::span<const std::string> files, const std::string& original) {
  if (procdata.step != 0) return {false, "the decoder is busy"};
  // A slot already in use would be mixed into the comparison, and Closeallfproc at the end would
  // drop it.
  for (const t_fproc& fp : fproc) {
    if (fp.busy != 0) return {false, "files are being restored; save or discard them first"};
  }
  if (files.empty()) return {false, "nothing was written"};

  // The early returns all come before this change; from here on the single exit puts the setting
  // back.
  const int keptautosave = autosave;
  autosave = 0;
  t_verifyresult result;
  {
    t_decodehooks hooks;
    // A page that cannot be read ends the check; one with nothing to read
    // (the PDF's cover sheet) is passed over, and the comparison at the end
    // tells whether anything is missing.
    hooks.pagedone = [&result](const t_outcome& o, std::size_t index) {
      const t_pageoutcome& p = o.pages[index];
      if (p.started || p.error == "No image") return true;
      result = {false, p.path + ": " + (p.error.empty() ? std::string("cannot be read") : p.error)};
      return false;
    };
    t_decoderun run(std::move(hooks));
    run.Run(files);
    result.outcome = run.Outcome();
  }
  // An empty reason means that no page stopped the run; otherwise the page's own reason stays and
  // nothing is compared.
  if (result.reason.empty()) {
    // Compareslots returns a whole new result with an empty outcome, so the pages' outcome is set
    // aside and put back.
    t_outcome outcome = std::move(result.outcome);
    result = Compareslots(original);
    result.outcome = std::move(outcome);
  }
  autosave = keptautosave;
  Closeallfproc();
  return result;
}

}  // namespace gs
