/*
 * Creates the handle once, in a thread-safe static initialiser, and then reuses it.
 */
#include "control/clocale.h"

namespace gs {

locale_t Clocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace gs
