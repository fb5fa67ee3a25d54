// Scanner frames as a hostile device might send them: any sizes, depths,
// line counts and frame kinds, the data in any chunking. Every picture that
// comes out must be a DIB the bitmap reader accepts as it is sized.

#include <sane/sane.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "decoder/bitmapinput.h"
#include "scanner/framedib.h"

namespace {

struct t_input {
  const std::uint8_t* p;
  std::size_t n;

  std::uint8_t Byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  std::int32_t Int() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return static_cast<std::int32_t>(v);
  }
};

// Mostly plausible parameters, so that the fuzzer reaches the conversion;
// with the top bit of the control byte, raw 32-bit values of any size.
gs::t_saneframe Frame(t_input& in) {
  const std::uint8_t ctl = in.Byte();
  gs::t_saneframe f{};
  f.last = (ctl & 1) != 0;
  if ((ctl & 0x80) != 0) {
    f.format = in.Int();
    f.depth = in.Int();
    f.pixelsperline = in.Int();
    f.lines = in.Int();
    f.bytesperline = in.Int();
    return f;
  }
  static constexpr int depths[] = {1, 8, 16, 4};
  f.format = (ctl >> 1) % 6;  // 5 is no SANE frame
  f.depth = depths[(ctl >> 4) & 3];
  f.pixelsperline = in.Byte() + 1;
  f.lines = static_cast<std::int8_t>(in.Byte());
  const int channels = f.format == SANE_FRAME_RGB ? 3 : 1;
  f.bytesperline = (f.pixelsperline * channels * f.depth + 7) / 8 + in.Byte() % 8 - 1;
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  t_input in{data, size};
  gs::t_dibbuild b;
  b.dpi = in.Int();
  for (int frames = 0; frames < 4 && in.n > 0; frames++) {
    if (!gs::Beginframe(b, Frame(in))) break;
    std::size_t bytes = in.Byte() | static_cast<std::size_t>(in.Byte()) << 8;
    bool fed = true;
    while (bytes > 0 && in.n > 0 && fed) {
      const std::size_t want = static_cast<std::size_t>(in.Byte()) + 1;
      const std::size_t chunk = std::min({bytes, in.n, want});
      fed = gs::Addframebytes(b, std::span<const std::uint8_t>(in.p, chunk));
      in.p += chunk;
      in.n -= chunk;
      bytes -= chunk;
    }
    if (!fed || !gs::Endframe(b)) break;
  }
  if (!gs::Dibcomplete(b)) return 0;
  const std::vector<std::uint8_t> dib = gs::Takedib(b);
  gs::t_dibheader hdr{};
  if (!gs::Readdibheader(dib, hdr)) std::abort();
  if (hdr.width <= 0 || hdr.width > gs::SCAN_MAXSIZE || hdr.height <= 0 || hdr.height > gs::SCAN_MAXSIZE) std::abort();
  if (dib.size() != gs::Dibpixeloffset(hdr) + gs::Dibstride(hdr) * static_cast<std::uint64_t>(hdr.height)) std::abort();
  if (gs::Acceptdibheader(hdr)) {
    gs::t_greypixels grey;
    if (!gs::Dibtogrey(dib, 0, grey)) std::abort();
  }
  return 0;
}
