/*
 * Derives the bitmap name pattern and the page count of an encoding job.
 */
#include "cli/outputnames.h"

#include <sys/stat.h>

#include "encoder/printdata.h"

namespace gs::cli {

std::string Outputpattern(const std::string& input, const std::string& output) {
  const std::size_t slash = input.rfind('/');
  std::string stem = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::size_t dot = stem.rfind('.');
  // A leading dot is not taken for an extension: ".profile" keeps its name, while "a.tar.gz"
  // becomes "a.tar".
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
  if (pd.pagesize == 0) return 0;
  // Rounds up, in 64 bits so the sum cannot wrap: 1000 bytes at 400 a page give 3, which a
  // lastpage of 1 cuts to 2.
  const std::uint64_t n = (static_cast<std::uint64_t>(pd.alignedsize) + pd.pagesize - 1) / pd.pagesize;
  const std::uint64_t limit = static_cast<std::uint64_t>(pd.lastpage) + 1;
  return static_cast<int>(n < limit ? n : limit);
}

}  // namespace gs::cli
