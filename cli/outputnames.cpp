#include "cli/outputnames.h"

#include <sys/stat.h>

#include <cstdio>

#include "encoder/printdata.h"

namespace gs::cli {
namespace {

// Position of the extension's dot in the last path component, or npos.
std::size_t Extensiondot(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start) return std::string::npos;
  return dot;
}

}  // namespace

std::string Outputpattern(const std::string& input, const std::string& output) {
  const std::size_t slash = input.rfind('/');
  std::string stem = slash == std::string::npos ? input : input.substr(slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  if (stem.empty()) stem = "glyphsafe";
  if (output.empty()) return stem + ".bmp";
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return output + (output.back() == '/' ? "" : "/") + stem + ".bmp";
  }
  return output;
}

std::string Pagefilename(const std::string& pattern, int page, int npages) {
  const std::size_t dot = Extensiondot(pattern);
  const std::string base = dot == std::string::npos ? pattern : pattern.substr(0, dot);
  const std::string ext = dot == std::string::npos ? ".bmp" : pattern.substr(dot);
  if (npages <= 1) return base + ext;
  char number[16];
  std::snprintf(number, sizeof number, "_%04i", page + 1);
  return base + number + ext;
}

int Pagecount(const t_printdata& pd) {
  if (pd.pagesize == 0) return 0;
  const std::uint64_t n = (static_cast<std::uint64_t>(pd.alignedsize) + pd.pagesize - 1) / pd.pagesize;
  const std::uint64_t limit = static_cast<std::uint64_t>(pd.lastpage) + 1;
  return static_cast<int>(n < limit ? n : limit);
}

int Pageswritten(const t_printdata& pd) {
  if (pd.pagesize == 0) return 0;
  const int count = Pagecount(pd);
  return pd.page < count ? pd.page : count;
}

}  // namespace gs::cli
