/*
 * Keeps one process-wide hook table, built on the first call.
 */
#include "base/shellhooks.h"

namespace gs {

t_shellhooks& Shellhooks() {
  static t_shellhooks hooks;
  return hooks;
}

}  // namespace gs
