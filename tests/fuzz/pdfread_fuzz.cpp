// The PDF reader: every page of the document (at most four) is rendered.
// Pages are capped at 16 MB of grey so that the fuzzer's memory limit stays
// far.

#include <cstdint>
#include <span>

#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scanreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gs::maxscanbytes = std::uint64_t{16} << 20;
  const std::span<const std::uint8_t> file(data, size);
  gs::t_scanpage page;
  int pages = 0;
  gs::Countpdfpages(file, pages);
  for (int i = 0; i < pages && i < 4; i++) gs::Readpdfpage(file, i, page);
  return 0;
}
