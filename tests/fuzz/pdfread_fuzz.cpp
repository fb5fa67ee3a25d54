// The PDF reader: every page of the document (at most four) is read.
// Pages are capped at 16 MB of grey so that the fuzzer's memory limit stays
// far.

#include <cstdint>
#include <span>

#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scanreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gs::maxscanbytes = std::uint64_t{16} << 20;
  gs::Readdocumentpages(gs::Openpdfdocument, std::span<const std::uint8_t>(data, size), 4,
                        [](gs::t_scanerror, const gs::t_scanpage&) {});
  return 0;
}
