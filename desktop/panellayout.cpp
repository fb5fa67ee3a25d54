#include "desktop/panellayout.h"

namespace gs {

std::array<t_span, NBUTTONS> Buttonlayout(int width) {
  std::array<t_span, NBUTTONS> spans{};
  const int w = (width - 18) / NBUTTONS;
  for (int k = 0; k < NBUTTONS; k++) spans[k] = {k * (w + 3), w};
  spans[NBUTTONS - 1].width = width - (NBUTTONS - 1) * (w + 3);
  return spans;
}

}  // namespace gs
