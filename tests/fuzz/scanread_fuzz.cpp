// The scan format readers besides the bitmap (PNG, JPEG, PNM, TIFF with all
// its pages), each given every input: a reader refuses another format's
// file at its first bytes; JPEG in three bands as well. Pictures are capped
// at 16 MB of grey so that the fuzzer's memory limit stays far.

#include <cstdint>
#include <span>

#include "decoder/scanfiles/jpegbands.h"
#include "decoder/scanfiles/scanimage.h"
#include "decoder/scanfiles/scanreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gs::maxscanbytes = std::uint64_t{16} << 20;
  const std::span<const std::uint8_t> file(data, size);
  const auto source = gs::t_scansource::Frommemory(file);
  gs::t_scanpage page;
  gs::Readpngpage(*source, page);
  gs::Readjpegpage(*source, page);
  gs::Readjpegbands(*source, page, 3);
  gs::Readpnmpage(*source, page);
  gs::Readdocumentpages(gs::Opentiffdocument, file, 4, [](gs::t_scanerror, const gs::t_scanpage&) {});
  return 0;
}
