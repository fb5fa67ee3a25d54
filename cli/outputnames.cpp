/*
 * Works out, from the arguments and the job's layout figures, what the pages are called and how
 * many there are. It writes nothing; Outputpattern does ask the file system whether the output is
 * a folder.
 */
#include "cli/outputnames.h"

#include <sys/stat.h>

#include <algorithm>

#include "encoder/printdata.h"
#include "encoder/recoverypages.h"

namespace gs::cli {

std::string Outputpattern(const std::string& input, const std::string& output) {
  const std::size_t slash = input.rfind('/');
  std::string stem = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::size_t dot = stem.rfind('.');
  // A leading dot is no extension: ".profile" stays whole, while "a.tar.gz" becomes "a.tar".
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  if (stem.empty()) stem = "glyphsafe";
  if (output.empty()) return stem + ".bmp";
  struct stat st {};
  if (output.back() == '/' || (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    return output + (output.back() == '/' ? "" : "/") + stem + ".bmp";
  }
  return output;
}

int Pagecount(const t_printdata& pd) {
  // With recovery pages the job's sizes become theirs once they are made.
  if (pd.recovery.m != 0) return std::min(Outputpages(pd, 0), pd.recovery.lastpage + 1);
  if (pd.pagesize == 0) return 0;
  // Rounds up: 1000 bytes at 300 a page give 1299 / 300 = 4 pages. The sum is made in 64 bits so
  // that it cannot wrap.
  const std::uint64_t n = (static_cast<std::uint64_t>(pd.alignedsize) + pd.pagesize - 1) / pd.pagesize;
  const std::uint64_t limit = static_cast<std::uint64_t>(pd.lastpage) + 1;
  return static_cast<int>(n < limit ? n : limit);
}

}  // namespace gs::cli
