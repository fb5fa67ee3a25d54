#include "pagedecode.h"

#include <algorithm>

#include "base/settings.h"
#include "base/status.h"
#include "decoder/bitmapinput.h"
#include "decoder/qualitymap.h"
#include "fileproc/fileproc.h"

namespace gs::test {

int t_pageresult::Count(int lo, int hi) const {
  return static_cast<int>(std::count_if(quality.begin(), quality.end(), [&](int q) { return q >= lo && q <= hi; }));
}

t_pageresult Runpage(t_procdata& pd) {
  t_pageresult r;
  Clearlaststatus();
  // Every step is bounded; the cap only keeps a broken job from hanging a test.
  for (long guard = 0; pd.step != 0 && guard < 10'000'000; guard++) Nextdataprocessingstep(pd);
  const t_laststatus st = Getlaststatus();
  // Other kinds of status are not errors and leave the text empty.
  if (st.kind == STATUS_ERROR) r.error = st.text;
  r.nx = pd.nposx;
  r.ny = pd.nposy;
  r.xstep = pd.xstep;
  r.ystep = pd.ystep;
  r.xangle = pd.xangle;
  r.yangle = pd.yangle;
  int mx = 0, my = 0;
  // Asks for the size only: a null buffer gives 0, a missing map -1.
  const int n = Controlexportqualitymap(nullptr, 0, &mx, &my);
  if (n >= 0 && mx > 0 && my > 0) {
    std::vector<std::uint8_t> map(static_cast<std::size_t>(mx) * static_cast<std::size_t>(my));
    Controlexportqualitymap(map.data(), static_cast<int>(map.size()), &mx, &my);
    for (std::uint8_t q : map) r.quality.push_back(q == QUALITY_UNSEEN ? -1 : q);
  }
  return r;
}

t_pageresult Decodepagefile(const std::string& path, bool bestq) {
  bestquality = bestq ? 1 : 0;
  // Each page is a job of its own: files left open by an earlier case would
  // fill every slot of a long run.
  Closeallfproc();
  if (Decodebitmap(path.c_str()) != 0) {
    t_pageresult r;
    r.error = Getlaststatus().text;
    return r;
  }
  return Runpage(procdata);
}

std::string Referencepage(const std::string& name) { return std::string(GS_REFERENCE_DIR) + "/" + name; }

}  // namespace gs::test
